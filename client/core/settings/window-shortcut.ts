// The global window shortcut as the settings view changes it: the host's
// current registration, capturing a new combination from a key press, and
// saving or disabling it through the host. Nothing reaches the host before
// the user saves.
import { WINDOW_TOGGLE_COMMAND, WINDOW_TOGGLE_SHORTCUT } from "../constants";
import { hostBridge, invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { hasWindowShortcutConflict, isShiftOnlyPress, normalizeShortcutEvent, shortcutDisplayValue } from "./shortcut-rules";
import { state } from "../state";

/** What the client reads of the host's window shortcut record. */
export interface WindowShortcutResult {
  shortcut?: unknown;
  registered?: unknown;
  available?: unknown;
  toggle_command?: unknown;
}

function renderInSettings(): void {
  if (state.view === "settings") render();
}

function hostFailure(error: unknown): string {
  return errorMessage(error, desktopI18n.t("settings.shortcut.registrationFailed"));
}

/**
 * Takes the host's answer as the current shortcut, the draft, the registration,
 * whether the session has global shortcuts (unless the answer says it has
 * none, it has) and the toggle command (the installed one unless named).
 */
export function applyWindowShortcutResult(result: WindowShortcutResult | null | undefined, fallback: string): void {
  const shortcut = typeof result?.shortcut === "string" ? result.shortcut : fallback;
  state.windowShortcut = shortcut;
  state.windowShortcutDraft = shortcut;
  state.windowShortcutRegistered = result?.registered === true && shortcut !== "";
  state.windowShortcutAvailable = result?.available !== false;
  state.windowToggleCommand =
    typeof result?.toggle_command === "string" && result.toggle_command.trim() !== ""
      ? result.toggle_command
      : WINDOW_TOGGLE_COMMAND;
  state.windowShortcutError = "";
}

/** The first query, at load. Without the host the default stays, unregistered. */
export async function loadWindowShortcutSettings(): Promise<void> {
  if (hostBridge()) {
    try {
      applyWindowShortcutResult(await invoke<WindowShortcutResult>("desktop_get_window_shortcut"), WINDOW_TOGGLE_SHORTCUT);
    } catch (error) {
      state.windowShortcutError = hostFailure(error);
    }
  }
  state.windowShortcutLoading = false;
  renderInSettings();
}

/** The capture button: the next key press becomes the draft (pressed again, it stops). */
export function toggleWindowShortcutCapture(): void {
  if (state.windowShortcutBusy || state.windowShortcutLoading) return;
  state.windowShortcutCapturing = !state.windowShortcutCapturing;
  state.windowShortcutError = "";
  render();
}

/** Every key press while capturing. Escape leaves; the draft changes only with a usable combination. */
export function captureWindowShortcut(event: KeyboardEvent): void {
  if (event.key === "Escape") {
    event.preventDefault();
    state.windowShortcutCapturing = false;
    state.windowShortcutError = "";
    render();
    return;
  }
  // Holding the keys down must not capture again.
  if (event.repeat) return;
  event.preventDefault();
  event.stopPropagation();
  const shortcut = normalizeShortcutEvent(event);
  if (shortcut === "") {
    state.windowShortcutError = desktopI18n.t(
      isShiftOnlyPress(event) ? "settings.shortcut.captureShiftOnly" : "settings.shortcut.captureInvalid",
    );
    render();
    return;
  }
  state.windowShortcutDraft = shortcut;
  state.windowShortcutCapturing = false;
  state.windowShortcutError = hasWindowShortcutConflict(shortcut) ? desktopI18n.t("settings.shortcut.captureConflict") : "";
  render();
}

// One change request to the host; the requested text stands in for an
// answer without a shortcut.
async function setHostShortcut(shortcut: string, notice: () => [string, "success" | "info"]): Promise<void> {
  state.windowShortcutBusy = true;
  state.windowShortcutError = "";
  render();
  try {
    applyWindowShortcutResult(await invoke<WindowShortcutResult>("desktop_set_window_shortcut", { shortcut }), shortcut);
    setNotice(...notice());
  } catch (error) {
    // The registered shortcut stays what the host last reported.
    state.windowShortcutError = hostFailure(error);
    setNotice(state.windowShortcutError, "error");
  } finally {
    state.windowShortcutBusy = false;
    render();
  }
}

export async function saveWindowShortcut(): Promise<void> {
  const requested = state.windowShortcutDraft.trim();
  if (state.windowShortcutBusy || state.windowShortcutLoading || requested === "") return;
  if (hasWindowShortcutConflict(requested)) {
    // Stopped here: the host is not asked.
    state.windowShortcutError = desktopI18n.t("settings.shortcut.captureConflict");
    render();
    return;
  }
  await setHostShortcut(requested, () => [
    desktopI18n.t("settings.shortcut.saved", { shortcut: shortcutDisplayValue(requested) }),
    "success",
  ]);
}

export async function disableWindowShortcut(): Promise<void> {
  if (state.windowShortcutBusy || state.windowShortcutLoading) return;
  await setHostShortcut("", () => [desktopI18n.t("settings.shortcut.disabledNotice"), "info"]);
}
