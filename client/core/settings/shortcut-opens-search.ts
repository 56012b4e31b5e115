// The window shortcut opens into search: when the host shows the window for
// its shortcut (`desktop-window-shown` with the cause `shortcut`), the
// launcher takes the keys and its way back leads where the user was. A
// preference of this machine, like the shortcut itself; on unless switched off.
import { SHORTCUT_OPENS_SEARCH_KEY } from "../constants";
import { currentContext, openLauncher } from "../navigation";
import { readStored, removeStored, writeStored } from "../platform/storage";
import { render } from "../render";
import { state, type View } from "../state";

export function loadShortcutOpensSearch(): void {
  state.shortcutOpensSearch = readStored(SHORTCUT_OPENS_SEARCH_KEY) !== "off";
}

export function setShortcutOpensSearch(on: boolean): void {
  state.shortcutOpensSearch = on;
  if (on) removeStored(SHORTCUT_OPENS_SEARCH_KEY);
  else writeStored(SHORTCUT_OPENS_SEARCH_KEY, "off");
  render();
}

// Views a signed-in user reaches the library from. Loading, sign-in, the
// onboarding gate and binding an account keep the window as it is. The
// editor may be left: its draft is kept and its way back returns to it.
const LEAVABLE_VIEWS: readonly View[] = ["home", "launcher", "detail", "create", "teams", "templates", "help", "settings"];

// Answers whether the launcher is on the page for the shortcut (when the user
// wants that) or for `lumeno --launcher` (always), its search field to be
// focused with its text selected.
export function openSearchForShownWindow(payload: unknown): boolean {
  const cause = typeof payload === "object" && payload !== null ? (payload as { cause?: unknown }).cause : undefined;
  const wanted = cause === "launcher" || (cause === "shortcut" && state.shortcutOpensSearch);
  if (!wanted) return false;
  if (!state.user || state.authStage !== "idle" || !LEAVABLE_VIEWS.includes(state.view)) return false;
  // Recording a new shortcut takes every key; the field stays with it.
  if (state.view === "settings" && state.windowShortcutCapturing) return false;
  if (state.view !== "launcher") openLauncher(currentContext());
  return true;
}
