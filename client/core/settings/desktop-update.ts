// Application updates: what the host can do about them, checking for a new
// version, installing it after the user confirms, and the host's progress
// events. Shown in the settings view and on the sign-in page.
import { confirmWithUser } from "../confirmation";
import { DESKTOP_UPDATE_BUSY_STATES } from "../constants";
import { hostBridge, invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { asTask, render } from "../render";
import { errorMessage } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { state, type DesktopUpdateCapability } from "../state";

// The capability query under way, shared by every caller.
let desktopUpdateCapabilityPromise: Promise<DesktopUpdateCapability> | null = null;

export function desktopUpdateIsBusy(): boolean {
  return DESKTOP_UPDATE_BUSY_STATES.includes(state.desktopUpdateStatus);
}

/** The views that show the update state: settings and the sign-in page. */
export function desktopUpdateSurfaceVisible(): boolean {
  return state.view === "settings" || state.view === "auth";
}

function renderWhereVisible(): void {
  if (desktopUpdateSurfaceVisible()) render();
}

function updateUnavailable(): string {
  return desktopI18n.t("settings.updateUnavailable");
}

function updateFailure(error: unknown): string {
  return errorMessage(error, desktopI18n.t("settings.updateFailed"));
}

async function queryCapability(): Promise<DesktopUpdateCapability> {
  state.desktopUpdateStatus = "capability-checking";
  state.desktopUpdateError = "";
  renderWhereVisible();
  let capability: DesktopUpdateCapability;
  try {
    const result = await invoke("desktop_get_update_capability");
    const report = isRecord(result) ? result : {};
    capability = {
      supported: report.supported === true,
      currentVersion: typeof report.currentVersion === "string" ? report.currentVersion : "",
    };
    state.desktopUpdateStatus = capability.supported ? "idle" : "unsupported";
  } catch (error) {
    capability = { supported: false, currentVersion: "" };
    state.desktopUpdateStatus = "unsupported";
    state.desktopUpdateError = errorMessage(error, updateUnavailable());
  }
  state.desktopUpdateCapability = capability;
  renderWhereVisible();
  return capability;
}

/** The capability on hand, else the host's answer. */
export function loadDesktopUpdateCapability(): Promise<DesktopUpdateCapability> {
  if (!hostBridge()) {
    state.desktopUpdateCapability = { supported: false, currentVersion: "" };
    state.desktopUpdateStatus = "unsupported";
    return Promise.resolve(state.desktopUpdateCapability);
  }
  if (state.desktopUpdateCapability && state.desktopUpdateStatus !== "capability-checking") {
    return Promise.resolve(state.desktopUpdateCapability);
  }
  desktopUpdateCapabilityPromise ??= queryCapability().finally(() => {
    desktopUpdateCapabilityPromise = null;
  });
  return desktopUpdateCapabilityPromise;
}

function offeredVersion(result: unknown): string | null {
  const version = isRecord(result) ? result.version : undefined;
  return typeof version === "string" && version !== "" ? version : null;
}

/** The check button, or the start-up (`silent`: only a found update is announced). */
export async function checkForDesktopUpdate({ silent = false }: { silent?: boolean } = {}): Promise<void> {
  if (!hostBridge()) {
    state.desktopUpdateStatus = "unsupported";
    if (!silent) setNotice(updateUnavailable(), "warning");
    return;
  }
  if (desktopUpdateIsBusy()) return;
  state.desktopUpdateStatus = state.desktopUpdateCapability ? "checking" : "capability-checking";
  state.desktopUpdateError = "";
  if (state.view === "settings") render();

  const capability = await loadDesktopUpdateCapability();
  if (!capability.supported) {
    state.desktopUpdateStatus = "unsupported";
    if (!silent) setNotice(updateUnavailable(), "warning");
    renderWhereVisible();
    return;
  }

  state.desktopUpdateStatus = "checking";
  state.desktopUpdateError = "";
  state.pendingDesktopUpdate = null;
  state.desktopUpdateProgress = null;
  renderWhereVisible();
  try {
    const result = await invoke("desktop_check_for_update");
    const version = offeredVersion(result);
    if (version === null) {
      state.desktopUpdateStatus = "latest";
      state.pendingDesktopUpdate = null;
      if (!silent) setNotice(desktopI18n.t("settings.updateLatest"), "success");
    } else {
      state.desktopUpdateStatus = "available";
      state.pendingDesktopUpdate = { ...(result as Record<string, unknown>), currentVersion: capability.currentVersion };
      // Announced even at start-up: a new version is worth the interruption.
      setNotice(desktopI18n.t("settings.updateAvailable", { version }), "info");
    }
  } catch (error) {
    state.desktopUpdateStatus = "error";
    state.pendingDesktopUpdate = null;
    state.desktopUpdateProgress = null;
    state.desktopUpdateError = updateFailure(error);
    setNotice(state.desktopUpdateError, "warning");
  }
  renderWhereVisible();
}

export async function checkDesktopUpdateOnStartup(): Promise<void> {
  const capability = await loadDesktopUpdateCapability();
  if (capability.supported) await checkForDesktopUpdate({ silent: true });
}

/** Installs the offered update once the user has confirmed it. */
export async function installDesktopUpdate(): Promise<void> {
  const version = offeredVersion(state.pendingDesktopUpdate);
  if (version === null || state.desktopUpdateStatus !== "available" || desktopUpdateIsBusy()) return;
  if (!confirmWithUser(desktopI18n.t("settings.updateConfirm", { version }))) return;

  state.desktopUpdateStatus = "installing";
  state.desktopUpdateError = "";
  state.desktopUpdateProgress = null;
  renderWhereVisible();
  try {
    const result = await invoke("desktop_install_update", { expectedVersion: version });
    if (result === false) {
      state.pendingDesktopUpdate = null;
      state.desktopUpdateStatus = "latest";
      setNotice(desktopI18n.t("settings.updateLatest"), "success");
    } else {
      state.desktopUpdateStatus = "restarting";
      setNotice(desktopI18n.t("settings.updateRestarting"), "info");
    }
  } catch (error) {
    state.pendingDesktopUpdate = null;
    state.desktopUpdateStatus = "error";
    state.desktopUpdateProgress = null;
    state.desktopUpdateError = updateFailure(error);
    setNotice(state.desktopUpdateError, "error");
  }
  renderWhereVisible();
}

function byteCount(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? Math.max(0, value) : null;
}

/** One `desktop-update-progress` event; it may arrive in any view. */
export const applyDesktopUpdateProgress = asTask((payload: unknown): void => {
  if (!isRecord(payload)) return;
  switch (payload.phase) {
    case "downloading":
      state.desktopUpdateStatus = "downloading";
      state.desktopUpdateProgress = {
        downloaded: byteCount(payload.downloaded) ?? 0,
        total: byteCount(payload.contentLength),
      };
      break;
    case "verifying":
      state.desktopUpdateStatus = "verifying";
      break;
    case "installed":
      state.desktopUpdateStatus = "restarting";
      break;
    case "failed":
      state.desktopUpdateStatus = "error";
      state.desktopUpdateProgress = null;
      break;
    default:
      return;
  }
  renderWhereVisible();
});

export function bindNativeUpdateEvents(): void {
  hostBridge()?.listen("desktop-update-progress", applyDesktopUpdateProgress);
}
