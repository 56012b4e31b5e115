// The controls of sign-in, the guest account's binding and e-mail verification.
import { bindDesktopGuestAccount } from "../core/session/account-binding";
import { cancelDesktopLogin, reopenDesktopLogin, startDesktopLogin } from "../core/session/desktop-login";
import { startDesktopGuest } from "../core/session/guest";
import { setNotice } from "../core/notices";
import { signOut } from "../core/session/sign-out";
import { state } from "../core/state";
import { checkDesktopVerification, resendDesktopVerification } from "../core/session/verification";
import { fieldText, listen, onSubmit, type ControlAction } from "./controls";
import { copyText } from "./handover";
import { requestDesktopPasswordReset } from "./password-reset";

// The sign-in page's address, for a browser the app could not open itself.
async function copyDesktopLoginAddress(): Promise<void> {
  if (!state.authManualAddress) return;
  if (await copyText(state.authManualAddress)) setNotice("登录地址已复制，请在浏览器中打开。", "success");
  else setNotice("复制失败，请选中地址后手动复制。", "error");
}

export const ACCOUNT_CLICK_ACTIONS: Readonly<Record<string, ControlAction>> = {
  "sign-out": () => void signOut(),
  "sign-in": () => void startDesktopLogin(),
  "reopen-desktop-login": () => void reopenDesktopLogin(),
  "cancel-desktop-login": () => void cancelDesktopLogin(),
  "copy-desktop-login-address": () => void copyDesktopLoginAddress(),
  "start-guest": () => void startDesktopGuest(),
  "resend-verification": () => void resendDesktopVerification(),
  "check-verification": () => void checkDesktopVerification(),
};

const PASSWORD_RESET = '[data-action="request-password-reset"]';

// The reset link is for an existing account, so its button shows only while
// the form signs in to one.
function showPasswordResetFor(form: HTMLFormElement): void {
  const button = form.querySelector<HTMLElement>(PASSWORD_RESET);
  if (button) button.hidden = fieldText(form, "action") !== "login";
}

export function bindAccountForms(root: HTMLElement): void {
  const form = root.querySelector("#desktop-bind-account-form");
  if (!(form instanceof HTMLFormElement)) return;
  onSubmit(form, (target) =>
    void bindDesktopGuestAccount({
      action: fieldText(target, "action"),
      email: fieldText(target, "email"),
      password: fieldText(target, "password"),
      display_name: fieldText(target, "display_name"),
      mode: fieldText(target, "mode"),
    }),
  );
  listen(form, "change", (event) => {
    if ((event.target as HTMLInputElement | null)?.name === "action") showPasswordResetFor(form);
  });
  showPasswordResetFor(form);
  listen(form.querySelector(PASSWORD_RESET), "click", () => void requestDesktopPasswordReset(form));
}
