// Sessions: refresh by rotation, sign-out, guest start bound to the device,
// and binding a guest workspace to a new or an existing account.
import type { App } from "../app.js";
import { transact, type Changes } from "../changes.js";
import { ensureDevice, requireDeviceKeyHash } from "../devices.js";
import { sendVerificationMail } from "../email-links.js";
import { recordFeedEvent } from "../feed.js";
import { ApiError, json, noContent, type RequestContext, type Router } from "../http.js";
import { hashPassword } from "../security.js";
import { authenticate, openSession, revokeSession, rotateSession, type Auth } from "../sessions.js";
import {
  createUser,
  defaultDisplayName,
  endGuest,
  findUser,
  findUserByEmail,
  GUEST_DISPLAY_NAME,
  personalWorkspaceId,
  type UserRow,
} from "../users.js";
import { emailField, oneOf, passwordField, textField } from "../validation.js";
import { checkCredentials } from "./oauth.js";

function logout(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  transact(app, auth.session.id, (changes) => revokeSession(app, changes, auth.session.id, "signed_out", false));
  return noContent();
}

// One guest account per installation: starting again on the same device
// resumes it until it expires.
function startGuest(app: App, ctx: RequestContext) {
  const keyHash = requireDeviceKeyHash(ctx);
  const answer = app.db.transaction(() => {
    let guest = app.db
      .prepare("SELECT * FROM users WHERE guest_device_key_hash = ? AND account_state = 'guest'")
      .get(keyHash) as UserRow | undefined;
    if (guest && Date.parse(guest.guest_expires_at ?? "") <= app.now()) {
      app.db.prepare("UPDATE users SET guest_device_key_hash = NULL WHERE id = ?").run(guest.id);
      guest = undefined;
    }
    // Only a new guest counts: resuming one makes nothing.
    if (!guest) app.throttles.take({ guestsPerAddress: ctx.clientAddress });
    guest ??= createUser(app, {
      email: null,
      displayName: GUEST_DISPLAY_NAME,
      passwordHash: null,
      accountState: "guest",
      guestDeviceKeyHash: keyHash,
    });
    return openSession(app, guest, ensureDevice(app, guest.id, keyHash, ctx)).answer;
  })();
  return json(200, answer);
}

function requireGuest(app: App, ctx: RequestContext): Auth {
  const auth = authenticate(app, ctx);
  if (auth.user.account_state !== "guest") {
    throw new ApiError(403, "GUEST_SESSION_REQUIRED", "只有游客工作区可以绑定账号。");
  }
  return auth;
}

// Signs the guest's device in to an existing account. With `merge` the guest's
// items join the account's personal workspace; with `discard` they are dropped.
// Either way the guest account ends.
async function bindToExistingAccount(app: App, ctx: RequestContext) {
  const guest = requireGuest(app, ctx);
  const body = await ctx.readJson();
  const email = emailField(body);
  const password = typeof body.password === "string" ? body.password : "";
  const mode = oneOf(body.mode ?? "merge", "mode", ["merge", "discard"] as const);
  app.throttles.assertLoginAllowed(email, ctx.clientAddress);
  const account = await checkCredentials(app, ctx, email, password);
  if (!account) throw new ApiError(401, "INVALID_CREDENTIALS", "邮箱或密码不正确。");
  const answer = transact(app, guest.session.id, (changes) => {
    if (mode === "merge") mergeGuestItems(app, changes, guest.user.id, account.id);
    endGuest(app, changes, guest.user.id);
    return openSession(app, account, ensureDevice(app, account.id, guest.device.key_hash, ctx)).answer;
  });
  return json(200, answer);
}

function mergeGuestItems(app: App, changes: Changes, guestId: string, accountId: string): void {
  const from = personalWorkspaceId(app, guestId);
  const to = personalWorkspaceId(app, accountId);
  const moved = app.db.prepare("SELECT id FROM playbooks WHERE workspace_id = ? AND deleted_at IS NULL").all(from) as {
    id: string;
  }[];
  app.db.prepare("UPDATE playbooks SET workspace_id = ? WHERE workspace_id = ? AND deleted_at IS NULL").run(to, from);
  for (const { id } of moved) recordFeedEvent(app, changes, to, id, "upsert");
}

// Turns the guest into a pending account in place, keeping its items; the
// e-mail must be verified before Teams and other devices open up.
async function bindToNewAccount(app: App, ctx: RequestContext) {
  const guest = requireGuest(app, ctx);
  const body = await ctx.readJson();
  const email = emailField(body);
  const password = passwordField(body);
  const displayName = textField(body, "display_name", { max: 80, allowEmpty: true }) || defaultDisplayName(email);
  app.throttles.assertAllowed({ registrationsPerAddress: ctx.clientAddress });
  const passwordHash = await hashPassword(password);
  const answer = transact(app, guest.session.id, (changes) => {
    if (findUserByEmail(app, email)) {
      throw new ApiError(409, "EMAIL_IN_USE", "该邮箱已注册，请选择“登录已有账号”。");
    }
    app.throttles.take({ registrationsPerAddress: ctx.clientAddress });
    app.db
      .prepare(
        `UPDATE users SET email = ?, display_name = ?, password_hash = ?, account_state = 'pending',
           guest_device_key_hash = NULL, guest_expires_at = NULL WHERE id = ?`,
      )
      .run(email, displayName, passwordHash, guest.user.id);
    revokeSession(app, changes, guest.session.id, "account_bound", false);
    const account = findUser(app, guest.user.id)!;
    return { ...openSession(app, account, guest.device).answer, verification_required: true };
  });
  try {
    sendVerificationMail(app, findUser(app, guest.user.id)!);
  } catch (error) {
    // The account exists and the session is valid; only the mail is missing.
    if (error instanceof ApiError) throw new ApiError(error.status, error.code, error.message, answer);
    throw error;
  }
  return json(200, answer);
}

export function registerAuthRoutes(router: Router, app: App): void {
  router.add("POST", "/auth/refresh", (ctx) => json(200, rotateSession(app, ctx)));
  router.add("POST", "/auth/logout", (ctx) => logout(app, ctx));
  router.add("POST", "/auth/guest", (ctx) => startGuest(app, ctx));
  router.add("POST", "/auth/bind/login", (ctx) => bindToExistingAccount(app, ctx));
  router.add("POST", "/auth/bind/register", (ctx) => bindToNewAccount(app, ctx));
}
