// A guest workspace bound to this device: no account needed to start.
import { apiRequest } from "../platform/api";
import { getDesktopDeviceKey } from "./device-key";
import { setStickyNotice } from "../notices";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { clearSession, persistDesktopSession } from "./session";
import { state } from "../state";

const GUEST_STARTED = "已进入游客工作区：内容仅保存在当前设备，绑定账号后才能跨设备同步或使用 Team。";

export async function startDesktopGuest(): Promise<void> {
  if (state.authBusy) return;
  state.authBusy = true;
  state.notice = null;
  render();
  try {
    state.deviceKey = await getDesktopDeviceKey();
    await persistDesktopSession(await apiRequest("/auth/guest", { method: "POST" }, false), GUEST_STARTED);
  } catch (error) {
    clearSession();
    setStickyNotice(errorMessage(error, "无法创建游客工作区，请重试。"), "error");
  } finally {
    state.authBusy = false;
    render();
  }
}
