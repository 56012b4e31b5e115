// The host's report on whether insertion into another application may work
// here, queried at load, on each visit to the settings view and on request.
import { hostBridge, invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { state } from "../state";

function renderInSettings(): void {
  if (state.view === "settings") render();
}

/** Stores the host's report; missing booleans count false, a missing message empty. */
export function applyInsertPermissionStatus(result: unknown): void {
  const report = isRecord(result) ? result : {};
  const accessibility = isRecord(report.accessibility) ? report.accessibility : {};
  state.insertPermissionStatus = {
    supported: report.supported === true,
    ready: report.ready === true,
    accessibility: {
      ready: accessibility.ready === true,
      message: typeof accessibility.message === "string" ? accessibility.message : "",
    },
  };
}

export async function loadInsertPermissionStatus(): Promise<void> {
  if (!hostBridge() || state.insertPermissionLoading) return;
  state.insertPermissionLoading = true;
  state.insertPermissionError = "";
  renderInSettings();
  try {
    applyInsertPermissionStatus(await invoke("desktop_get_insert_permission_status"));
  } catch (error) {
    state.insertPermissionError = errorMessage(error, desktopI18n.t("settings.insertPermission.checkFailed"));
  } finally {
    state.insertPermissionLoading = false;
    renderInSettings();
  }
}
