// Running in the background: start at login and keeping the process when the
// window closes, both kept by the host, and quitting while the window only
// hides on close.
import { hostBridge, invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { state } from "../state";

function applyBackgroundSettings(result: unknown): void {
  const record = isRecord(result) ? result : {};
  state.backgroundSettings = {
    startAtLogin: record.start_at_login === true,
    keepRunning: record.keep_running_in_background === true,
  };
}

async function askHost(command: string, args?: Record<string, unknown>): Promise<void> {
  if (!hostBridge() || state.backgroundSettingsBusy) return;
  state.backgroundSettingsBusy = true;
  state.backgroundSettingsError = "";
  render();
  try {
    applyBackgroundSettings(await invoke(command, args));
  } catch (error) {
    state.backgroundSettingsError = errorMessage(error, desktopI18n.t("settings.background.failed"));
  } finally {
    state.backgroundSettingsBusy = false;
    render();
  }
}

export function loadBackgroundSettings(): Promise<void> {
  return askHost("desktop_get_background_settings");
}

export function setStartAtLogin(enabled: boolean): Promise<void> {
  return askHost("desktop_set_start_at_login", { enabled });
}

export function setKeepRunningInBackground(enabled: boolean): Promise<void> {
  return askHost("desktop_set_keep_running_in_background", { enabled });
}

/** Ends the process, which closing the window no longer does. */
export async function quitApp(): Promise<void> {
  try {
    await invoke("desktop_quit");
  } catch (error) {
    setNotice(errorMessage(error, desktopI18n.t("settings.background.failed")), "error");
  }
}
