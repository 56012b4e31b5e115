import { randomUUID } from "node:crypto";
import { DAY_MS, isoTime, type App } from "./app.js";
import { transact, type Changes } from "./changes.js";
import { ApiError } from "./http.js";

export type AccountState = "guest" | "pending" | "registered";

export interface UserRow {
  id: string;
  email: string | null;
  display_name: string;
  password_hash: string | null;
  account_state: AccountState;
  guest_device_key_hash: string | null;
  guest_expires_at: string | null;
  email_verified_at: string | null;
  template_role: string;
  locale: string;
  created_at: string;
}

// The user record as every answer carries it.
export function userRecord(user: UserRow) {
  return {
    id: user.id,
    email: user.email ?? "",
    display_name: user.display_name,
    account_state: user.account_state,
    guest_expires_at: user.guest_expires_at,
    email_verified_at: user.email_verified_at,
    created_at: user.created_at,
    template_role: user.template_role,
  };
}

export function findUser(app: App, id: string): UserRow | undefined {
  return app.db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
}

export function findUserByEmail(app: App, email: string): UserRow | undefined {
  return app.db.prepare("SELECT * FROM users WHERE email = ?").get(email) as UserRow | undefined;
}

export const GUEST_DISPLAY_NAME = "游客";

interface NewUser {
  email: string | null;
  displayName: string;
  passwordHash: string | null;
  accountState: AccountState;
  guestDeviceKeyHash?: string;
  emailVerifiedAt?: string;
}

// Creates an account together with its personal workspace.
export function createUser(app: App, fields: NewUser): UserRow {
  const id = randomUUID();
  const now = isoTime(app);
  const guestExpiresAt = fields.accountState === "guest" ? isoTime(app, app.settings.guestLifetimeDays * DAY_MS) : null;
  app.db
    .prepare(
      `INSERT INTO users (id, email, display_name, password_hash, account_state, guest_device_key_hash,
         guest_expires_at, email_verified_at, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      id,
      fields.email,
      fields.displayName,
      fields.passwordHash,
      fields.accountState,
      fields.guestDeviceKeyHash ?? null,
      guestExpiresAt,
      fields.emailVerifiedAt ?? null,
      now,
    );
  const workspaceId = randomUUID();
  app.db
    .prepare(
      "INSERT INTO workspaces (id, kind, name, owner_user_id, created_at) VALUES (?, 'personal', 'Personal', ?, ?)",
    )
    .run(workspaceId, id, now);
  app.db
    .prepare("INSERT INTO memberships (workspace_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)")
    .run(workspaceId, id, now);
  return findUser(app, id)!;
}

export function personalWorkspaceId(app: App, userId: string): string {
  const row = app.db.prepare("SELECT id FROM workspaces WHERE owner_user_id = ? AND kind = 'personal'").get(userId) as
    { id: string } | undefined;
  if (!row) throw new Error(`account ${userId} has no personal workspace`);
  return row.id;
}

export function isDeviceBound(user: UserRow): boolean {
  return user.account_state !== "registered";
}

// Teams need a verified account; guests and pending accounts stay on this device.
export function requireRegistered(user: UserRow): void {
  if (isDeviceBound(user)) {
    throw new ApiError(403, "ACCOUNT_NOT_REGISTERED", "请先绑定账号并验证邮箱后再使用 Team。");
  }
}

export function defaultDisplayName(email: string): string {
  return email.split("@")[0] || email;
}

// Removes a guest account and everything it owns; its open sockets are closed
// (a device that binds reconnects under its new session).
export function endGuest(app: App, changes: Changes, guestId: string): void {
  const sessions = app.db.prepare("SELECT id FROM sessions WHERE user_id = ? AND revoked_at IS NULL").all(guestId) as {
    id: string;
  }[];
  for (const { id } of sessions) changes.sessionEnded(id, false);
  app.db.prepare("DELETE FROM users WHERE id = ?").run(guestId);
}

// Runs periodically: guests past their life go with their workspace and items.
export function purgeExpiredGuests(app: App): void {
  const expired = app.db
    .prepare("SELECT id FROM users WHERE account_state = 'guest' AND guest_expires_at <= ?")
    .all(isoTime(app)) as { id: string }[];
  for (const { id } of expired) transact(app, undefined, (changes) => endGuest(app, changes, id));
}
