// A password-reset link for an existing account, asked for from the binding
// form; the reset itself happens in the browser.
import { apiRequest } from "./api";
import { desktopI18n } from "./i18n";
import { setNotice } from "./notices";
import { errorMessage } from "./request-error";

const RESET_CONTROL = '[data-action="request-password-reset"]';

function emailInput(form: Element | null): HTMLInputElement | null {
  const field = form instanceof HTMLFormElement ? form.elements.namedItem("email") : null;
  return field instanceof HTMLInputElement ? field : null;
}

// `form` is the binding form: its `email` field and its reset control.
export async function requestDesktopPasswordReset(form: HTMLFormElement): Promise<void> {
  const email = (emailInput(form)?.value ?? "").trim();
  if (!email) {
    setNotice(desktopI18n.t("passwordReset.emailRequired"), "error");
    // The notice's render pass may have put a new form in this one's place.
    emailInput((form.id && document.getElementById(form.id)) || form)?.focus();
    return;
  }
  const control = form.querySelector<HTMLButtonElement>(RESET_CONTROL);
  if (control) control.disabled = true;
  try {
    await apiRequest("/auth/request-password-reset", { method: "POST", body: JSON.stringify({ email }) }, false);
    setNotice(desktopI18n.t("passwordReset.desktopSent"), "success");
  } catch (error) {
    setNotice(errorMessage(error, desktopI18n.t("passwordReset.requestFailed")), "error");
  } finally {
    if (control) control.disabled = false;
  }
}
