// One-time links sent by e-mail: e-mail verification and password reset.
// The raw token exists only in the mail; the database keeps its hash.
import { isoTime, type App } from "./app.js";
import type { Changes } from "./changes.js";
import { sendMail, type MailPurpose } from "./mail.js";
import { randomToken, sha256Hex } from "./security.js";
import { revokeUserSessions } from "./sessions.js";
import type { UserRow } from "./users.js";

const VERIFY_LIFETIME_MS = 48 * 60 * 60 * 1000;
const RESET_LIFETIME_MS = 60 * 60 * 1000;

export const VERIFY_EMAIL_PATH = "/api/v1/auth/verify-email";
export const RESET_PASSWORD_PATH = "/api/v1/auth/reset-password";

function issueLink(app: App, user: UserRow, purpose: MailPurpose, lifetimeMs: number, path: string): string {
  const token = randomToken(32);
  app.db
    .prepare("INSERT INTO email_tokens (token_hash, user_id, purpose, expires_at) VALUES (?, ?, ?, ?)")
    .run(sha256Hex(token), user.id, purpose, app.now() + lifetimeMs);
  return `${app.settings.publicUrl}${path}?token=${encodeURIComponent(token)}`;
}

export function sendVerificationMail(app: App, user: UserRow): void {
  const link = issueLink(app, user, "verify", VERIFY_LIFETIME_MS, VERIFY_EMAIL_PATH);
  sendMail(app, {
    to: user.email!,
    purpose: "verify",
    subject: "验证你的 Lumeno 邮箱 / Verify your Lumeno e-mail",
    text: `你好，${user.display_name}：\n\n请打开下面的链接验证邮箱（48 小时内有效）：\n${link}\n\nOpen the link above within 48 hours to verify your e-mail address.`,
    link,
  });
}

export function sendPasswordResetMail(app: App, user: UserRow): void {
  const link = issueLink(app, user, "reset", RESET_LIFETIME_MS, RESET_PASSWORD_PATH);
  sendMail(app, {
    to: user.email!,
    purpose: "reset",
    subject: "重置 Lumeno 密码 / Reset your Lumeno password",
    text: `你好，${user.display_name}：\n\n请打开下面的链接设置新密码（1 小时内有效）：\n${link}\n\n如果不是你本人操作，请忽略这封邮件。\nIf you did not ask for this, ignore this e-mail.`,
    link,
  });
}

// The account a still-valid link belongs to, without using it up.
export function peekLink(app: App, token: string, purpose: MailPurpose): string | undefined {
  const row = app.db
    .prepare(
      "SELECT user_id FROM email_tokens WHERE token_hash = ? AND purpose = ? AND used_at IS NULL AND expires_at > ?",
    )
    .get(sha256Hex(token), purpose, app.now()) as { user_id: string } | undefined;
  return row?.user_id;
}

// Uses up the link; the account it belongs to, or undefined when it is not valid.
export function consumeLink(app: App, token: string, purpose: MailPurpose): string | undefined {
  const userId = peekLink(app, token, purpose);
  if (userId)
    app.db.prepare("UPDATE email_tokens SET used_at = ? WHERE token_hash = ?").run(isoTime(app), sha256Hex(token));
  return userId;
}

// A pending account becomes registered; a registered one keeps its first verification time.
export function markEmailVerified(app: App, userId: string): void {
  app.db
    .prepare(
      `UPDATE users SET email_verified_at = COALESCE(email_verified_at, ?),
         account_state = CASE WHEN account_state = 'pending' THEN 'registered' ELSE account_state END
       WHERE id = ? AND account_state != 'guest'`,
    )
    .run(isoTime(app), userId);
}

// A new password ends every session of the account. Receiving the reset mail
// also proves the address, so a pending account is verified by it.
export function setPassword(app: App, changes: Changes, userId: string, passwordHash: string): void {
  app.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(passwordHash, userId);
  markEmailVerified(app, userId);
  revokeUserSessions(app, changes, userId, "password_reset");
}
