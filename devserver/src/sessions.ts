// Sessions: a random bearer access token with a short life, renewable by
// rotation within a longer refresh window, plus a CSRF token that must
// accompany every state-changing request. Only hashes of both are stored.
import { randomUUID } from "node:crypto";
import { isoTime, type App } from "./app.js";
import type { Changes } from "./changes.js";
import { deviceKeyHash, deviceRecord, type DeviceRow } from "./devices.js";
import { ApiError, type RequestContext } from "./http.js";
import { equalSecrets, randomToken, sha256Hex } from "./security.js";
import { findUser, userRecord, type UserRow } from "./users.js";

export interface SessionRow {
  id: string;
  user_id: string;
  device_id: string;
  token_hash: string;
  csrf_hash: string;
  created_at: string;
  expires_at: number;
  refresh_until: number;
  revoked_at: string | null;
  revoke_reason: string | null;
}

export interface Auth {
  session: SessionRow;
  user: UserRow;
  device: DeviceRow;
}

// Opens a session for the user on the device: its id and the session answer.
export function openSession(app: App, user: UserRow, device: DeviceRow) {
  const sessionId = randomUUID();
  const accessToken = `lat_${randomToken(32)}`;
  const csrfToken = randomToken(24);
  const now = app.now();
  app.db
    .prepare(
      `INSERT INTO sessions (id, user_id, device_id, token_hash, csrf_hash, created_at, expires_at, refresh_until)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      sessionId,
      user.id,
      device.id,
      sha256Hex(accessToken),
      sha256Hex(csrfToken),
      isoTime(app),
      now + app.settings.accessTokenTtlSeconds * 1000,
      now + app.settings.refreshWindowSeconds * 1000,
    );
  const answer = {
    access_token: accessToken,
    token_type: "Bearer",
    expires_in: app.settings.accessTokenTtlSeconds,
    csrf_token: csrfToken,
    user: userRecord(user),
    device: deviceRecord(device),
  };
  return { sessionId, answer };
}

// For "access" the token must be unexpired; for "refresh" it may have expired
// as long as the refresh window is open.
export function resolveToken(app: App, token: string | undefined, purpose: "access" | "refresh"): Auth {
  if (!token) throw new ApiError(401, "AUTH_REQUIRED", "请先登录。");
  const session = app.db.prepare("SELECT * FROM sessions WHERE token_hash = ?").get(sha256Hex(token)) as
    SessionRow | undefined;
  if (!session) throw new ApiError(401, "INVALID_TOKEN", "登录凭据无效，请重新登录。");
  if (session.revoked_at) throw new ApiError(401, "SESSION_REVOKED", "登录已失效，请重新登录。");
  const now = app.now();
  if (purpose === "access" && session.expires_at <= now) {
    throw new ApiError(401, "TOKEN_EXPIRED", "登录已过期，请刷新会话。");
  }
  if (session.refresh_until <= now) throw new ApiError(401, "SESSION_EXPIRED", "登录已过期，请重新登录。");
  const user = findUser(app, session.user_id)!;
  if (user.account_state === "guest" && user.guest_expires_at && Date.parse(user.guest_expires_at) <= now) {
    throw new ApiError(401, "GUEST_EXPIRED", "游客工作区已过期，请重新开始。");
  }
  const device = app.db.prepare("SELECT * FROM devices WHERE id = ?").get(session.device_id) as DeviceRow;
  return { session, user, device };
}

export function bearerToken(ctx: RequestContext): string | undefined {
  const match = /^Bearer\s+(\S+)\s*$/i.exec(ctx.header("authorization") ?? "");
  return match?.[1];
}

const SAFE_METHODS = new Set(["GET", "HEAD"]);

// The signed-in caller. A session belongs to one installation: a request that
// names another device key is refused. State-changing requests must carry the
// session's CSRF token unless `csrf` is false.
export function authenticate(app: App, ctx: RequestContext, options: { csrf?: boolean } = {}): Auth {
  const auth = resolveToken(app, bearerToken(ctx), "access");
  assertSameDevice(ctx, auth);
  if (options.csrf !== false && !SAFE_METHODS.has(ctx.method)) {
    const csrf = ctx.header("x-csrf-token") ?? "";
    if (!equalSecrets(sha256Hex(csrf), auth.session.csrf_hash)) {
      throw new ApiError(403, "CSRF_TOKEN_INVALID", "请求校验失败，请重新登录后重试。");
    }
  }
  return auth;
}

export function assertSameDevice(ctx: RequestContext, auth: Auth): void {
  const keyHash = deviceKeyHash(ctx);
  if (keyHash && keyHash !== auth.device.key_hash) {
    throw new ApiError(401, "DEVICE_MISMATCH", "登录凭据不属于此设备，请重新登录。");
  }
}

export function revokeSession(app: App, changes: Changes, sessionId: string, reason: string, notify: boolean): void {
  const result = app.db
    .prepare("UPDATE sessions SET revoked_at = ?, revoke_reason = ? WHERE id = ? AND revoked_at IS NULL")
    .run(isoTime(app), reason, sessionId);
  if (result.changes) changes.sessionEnded(sessionId, notify);
}

export function revokeUserSessions(app: App, changes: Changes, userId: string, reason: string): void {
  const sessions = app.db.prepare("SELECT id FROM sessions WHERE user_id = ? AND revoked_at IS NULL").all(userId) as {
    id: string;
  }[];
  for (const { id } of sessions) revokeSession(app, changes, id, reason, true);
}
