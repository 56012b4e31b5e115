// The binding form's password-reset control: the form's e-mail goes to the
// core request; the control is disabled while it is under way.
import { requestPasswordReset } from "../core/session/password-reset";
import { runRequestedPass } from "../core/render";

const RESET_CONTROL = '[data-action="request-password-reset"]';

function emailInput(form: Element | null): HTMLInputElement | null {
  const field = form instanceof HTMLFormElement ? form.elements.namedItem("email") : null;
  return field instanceof HTMLInputElement ? field : null;
}

// `form` is the binding form: its `email` field and its reset control.
export async function requestDesktopPasswordReset(form: HTMLFormElement): Promise<void> {
  const request = requestPasswordReset(emailInput(form)?.value ?? "");
  if (!request) {
    // After the notice's pass, which puts a new form in this one's place.
    runRequestedPass();
    emailInput((form.id && document.getElementById(form.id)) || form)?.focus();
    return;
  }
  const control = form.querySelector<HTMLButtonElement>(RESET_CONTROL);
  if (control) control.disabled = true;
  try {
    await request;
  } finally {
    if (control) control.disabled = false;
  }
}
