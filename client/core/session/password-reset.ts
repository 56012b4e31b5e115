// A password-reset link for an existing account, asked for from the binding
// form; the reset itself happens in the browser.
import { apiRequest } from "../platform/api";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { errorMessage } from "../platform/request-error";

/**
 * Asks the service to mail a reset link to `typedEmail` (trimmed), with the
 * outcome as the notice. Without an e-mail it says one is needed and answers
 * null; otherwise it answers the request under way.
 */
export function requestPasswordReset(typedEmail: string): Promise<void> | null {
  const email = typedEmail.trim();
  if (!email) {
    setNotice(desktopI18n.t("passwordReset.emailRequired"), "error");
    return null;
  }
  return sendPasswordReset(email);
}

async function sendPasswordReset(email: string): Promise<void> {
  try {
    await apiRequest("/auth/request-password-reset", { method: "POST", body: JSON.stringify({ email }) }, false);
    setNotice(desktopI18n.t("passwordReset.desktopSent"), "success");
  } catch (error) {
    setNotice(errorMessage(error, desktopI18n.t("passwordReset.requestFailed")), "error");
  }
}
