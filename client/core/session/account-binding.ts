// Binding the guest workspace to an account: a new one (the guest becomes it,
// pending until its e-mail is verified) or an existing one (the guest's
// content merged into it or dropped, as the user chose; the service decides).
// The password travels in this one request and is never kept. Nothing the
// guest queued on this device is lost on the way, unless the user says so.
import { apiRequest } from "../platform/api";
import { confirmWithUser } from "../confirmation";
import { desktopI18n } from "../i18n";
import { setStickyNotice } from "../notices";
import { unsentChanges, unsentItemCount } from "../sync/queued-changes";
import { render } from "../render";
import { errorMessage, RequestError } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { persistDesktopSession, type UnsentChanges } from "./session";
import { state } from "../state";
import { runningSync, syncAll } from "../sync/sync";

export const EMAIL_DELIVERY_FAILED = "EMAIL_DELIVERY_FAILED";
const VERIFICATION_PENDING = "账号已创建，请验证邮箱后再使用跨设备同步和 Team。";
const BOUND = "账号已绑定，游客数据已按你的选择处理。";

export interface BindAccountForm {
  // `register` (default) or `login`.
  action?: string;
  email?: string;
  password?: string;
  display_name?: string;
  // `merge` (default) or `discard`; existing accounts only.
  mode?: string;
}

function isPendingUser(user: unknown): boolean {
  return isRecord(user) && user.account_state === "pending";
}

// The account exists and its session came with the error; only the
// verification e-mail failed.
function isUndeliveredVerification(error: unknown): error is RequestError {
  return error instanceof RequestError && error.code === EMAIL_DELIVERY_FAILED && isPendingUser(error.payload.user);
}

function bindRequest(form: BindAccountForm): Promise<Record<string, unknown>> {
  const email = (form.email ?? "").trim();
  const password = form.password ?? "";
  if (form.action === "login") {
    const mode = form.mode === "discard" ? "discard" : "merge";
    return apiRequest("/auth/bind/login", { method: "POST", body: JSON.stringify({ email, password, mode }) }, false);
  }
  const displayName = (form.display_name ?? "").trim();
  return apiRequest(
    "/auth/bind/register",
    { method: "POST", body: JSON.stringify({ email, password, display_name: displayName }) },
    false,
  );
}

// Binding to an existing account ends the guest (the service does so inside
// the bind request) and switches the local database to the account, which
// clears the guest's queue there. Merging sends the queue first; what still
// cannot go out is carried into the account by the hand-over. Discarding
// drops only what the service holds without asking: items that never reached
// it are asked about once. Answers false when the user keeps the guest.
async function readyToLeaveGuest(discarding: boolean): Promise<boolean> {
  if (discarding) {
    const count = unsentItemCount(await unsentChanges());
    return count === 0 || confirmWithUser(desktopI18n.t("desktop.bindDiscardUnsynced", { count }));
  }
  await runningSync()?.catch(() => undefined);
  await syncAll().catch(() => undefined);
  return true;
}

async function handOverPendingAccount(payload: Record<string, unknown>): Promise<void> {
  await persistDesktopSession(payload, VERIFICATION_PENDING, "carry");
  // For a pending account this view is the verification page.
  state.view = "bind-account";
}

export async function bindDesktopGuestAccount(form: BindAccountForm): Promise<void> {
  if (state.user?.account_state !== "guest" || state.authBusy) return;
  const registering = form.action !== "login";
  const discarding = !registering && form.mode === "discard";
  state.authBusy = true;
  render();
  try {
    // A new account is the guest itself: its data stays where it is.
    if (!registering && !(await readyToLeaveGuest(discarding))) return;
    const answer = await bindRequest(form);
    const unsent: UnsentChanges = discarding ? "drop" : "carry";
    if (registering && (answer.verification_required === true || isPendingUser(answer.user))) {
      await handOverPendingAccount(answer);
    } else {
      await persistDesktopSession(answer, BOUND, unsent);
    }
  } catch (error) {
    if (isUndeliveredVerification(error)) {
      try {
        await handOverPendingAccount(error.payload);
      } catch (handOverError) {
        setStickyNotice(errorMessage(handOverError, "账号已创建，但本机登录状态保存失败，请重试。"), "error");
      }
    } else {
      // The guest session stays as it was.
      setStickyNotice(errorMessage(error, "绑定账号失败，请重试。"), "error");
    }
  } finally {
    state.authBusy = false;
    render();
  }
}
