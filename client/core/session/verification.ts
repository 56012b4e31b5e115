// E-mail verification of a pending account: send the mail again, or check
// whether the link in it has been followed.
import { apiRequest } from "../platform/api";
import { invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { signedInUserId, state, type UserRecord } from "../state";

export async function resendDesktopVerification(): Promise<void> {
  const email = typeof state.user?.email === "string" ? state.user.email.trim() : "";
  if (state.authBusy || !email) return;
  state.authBusy = true;
  render();
  try {
    await apiRequest("/auth/resend-verification", { method: "POST", body: JSON.stringify({ email }) }, false);
    setNotice(desktopI18n.t("verification.accepted"), "success");
  } catch (error) {
    setNotice(errorMessage(error, "验证邮件发送失败，请稍后重试。"), "error");
  } finally {
    state.authBusy = false;
    render();
  }
}

export async function checkDesktopVerification(): Promise<void> {
  const account = signedInUserId();
  if (state.authBusy || account === null) return;
  state.authBusy = true;
  render();
  try {
    const user = (await apiRequest("/me", {}, false)) as UserRecord;
    // A sign-out meanwhile must not bring the account back.
    if (signedInUserId() !== account) return;
    state.user = user;
    await invoke("local_db_set_user", { userJson: JSON.stringify(user) });
    if (user.account_state === "registered" || user.email_verified_at) {
      state.view = "home";
      setNotice(desktopI18n.t("verification.success"), "success");
    } else {
      setNotice(desktopI18n.t("verification.notYet"), "info");
    }
  } catch (error) {
    setNotice(errorMessage(error, "暂时无法检查验证状态，请稍后重试。"), "error");
  } finally {
    state.authBusy = false;
    render();
  }
}
