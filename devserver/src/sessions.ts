// Sessions: a random bearer access token with a short life, renewable by
// rotation within a longer refresh window up to a maximum age, plus a CSRF
// token that must accompany every state-changing request. Only hashes of both
// are stored. A session is bound to the device it was opened on: every use
// and every refresh must present that device's key.
//
// The sessions one refresh after another make a chain. A rotated token that
// comes back means two parties hold the chain (one of them stole a token), so
// the whole chain ends, with one exception: the token just rotated, presented
// again within ROTATION_GRACE_MS from the same device, is a refresh whose
// answer was lost, and gets that answer again.
import { randomUUID } from "node:crypto";
import { isoTime, type App } from "./app.js";
import { transact, type Changes } from "./changes.js";
import { deviceKeyHash, deviceRecord, ensureDevice, type DeviceRow } from "./devices.js";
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
  chain_id: string;
  chain_started_at: number;
}

const ROTATION_GRACE_MS = 60_000;

export interface Auth {
  session: SessionRow;
  user: UserRow;
  device: DeviceRow;
}

// Opens a session for the user on the device: its id and the session answer.
// Without `chain` it starts a chain of its own; a refresh passes the chain of
// the session it replaces, whose start bounds every later session's life.
export function openSession(
  app: App,
  user: UserRow,
  device: DeviceRow,
  chain?: { id: string; startedAt: number },
) {
  const sessionId = randomUUID();
  const accessToken = `lat_${randomToken(32)}`;
  const csrfToken = randomToken(24);
  const now = app.now();
  const startedAt = chain?.startedAt ?? now;
  const endsAt = startedAt + app.settings.sessionMaxAgeSeconds * 1000;
  const expiresAt = Math.min(now + app.settings.accessTokenTtlSeconds * 1000, endsAt);
  app.db
    .prepare(
      `INSERT INTO sessions (id, user_id, device_id, token_hash, csrf_hash, created_at, expires_at, refresh_until,
         chain_id, chain_started_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      sessionId,
      user.id,
      device.id,
      sha256Hex(accessToken),
      sha256Hex(csrfToken),
      isoTime(app),
      expiresAt,
      Math.min(now + app.settings.refreshWindowSeconds * 1000, endsAt),
      chain?.id ?? sessionId,
      startedAt,
    );
  const answer = {
    access_token: accessToken,
    token_type: "Bearer",
    expires_in: Math.max(0, Math.floor((expiresAt - now) / 1000)),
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
  if (session.revoked_at) throw SESSION_REVOKED();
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
  assertDeviceKey(deviceKeyHash(ctx), auth);
}

// `keyHash` is the presented device key's hash; a session is never used without one.
export function assertDeviceKey(keyHash: string | undefined, auth: Auth): void {
  if (!keyHash) throw new ApiError(401, "DEVICE_KEY_REQUIRED", "缺少设备标识，请重新登录。");
  if (keyHash !== auth.device.key_hash) {
    throw new ApiError(401, "DEVICE_MISMATCH", "登录凭据不属于此设备，请重新登录。");
  }
}

const SESSION_REVOKED = () => new ApiError(401, "SESSION_REVOKED", "登录已失效，请重新登录。");

// Retires the presented token and answers a new session in the same chain.
// The presented token may have expired as long as the refresh window is open.
export function rotateSession(app: App, ctx: RequestContext): unknown {
  const token = bearerToken(ctx);
  const keyHash = deviceKeyHash(ctx);
  const rotated = token
    ? (app.db.prepare("SELECT * FROM sessions WHERE token_hash = ? AND revoke_reason = 'rotated'").get(sha256Hex(token)) as
        SessionRow | undefined)
    : undefined;
  if (rotated) return replayedRotation(app, rotated, keyHash);
  const auth = resolveToken(app, token, "refresh");
  assertDeviceKey(keyHash, auth);
  const now = app.now();
  const answer = transact(app, undefined, (changes) => {
    revokeSession(app, changes, auth.session.id, "rotated", false);
    const device = ensureDevice(app, auth.user.id, auth.device.key_hash, ctx);
    const chain = { id: auth.session.chain_id, startedAt: auth.session.chain_started_at };
    return openSession(app, auth.user, device, chain);
  });
  for (const [id, entry] of app.rotationGrace) if (now - entry.at > ROTATION_GRACE_MS) app.rotationGrace.delete(id);
  app.rotationGrace.set(auth.session.id, {
    answer: answer.answer,
    at: now,
    successorId: answer.sessionId,
    keyHash: auth.device.key_hash,
  });
  return answer.answer;
}

function replayedRotation(app: App, rotated: SessionRow, keyHash: string | undefined): unknown {
  const grace = app.rotationGrace.get(rotated.id);
  if (
    grace &&
    app.now() - grace.at <= ROTATION_GRACE_MS &&
    keyHash === grace.keyHash &&
    isLive(app, grace.successorId)
  ) {
    return grace.answer;
  }
  transact(app, undefined, (changes) => revokeChain(app, changes, rotated.id, "token_replayed"));
  throw SESSION_REVOKED();
}

function isLive(app: App, sessionId: string): boolean {
  const session = app.db.prepare("SELECT revoked_at, refresh_until FROM sessions WHERE id = ?").get(sessionId) as
    Pick<SessionRow, "revoked_at" | "refresh_until"> | undefined;
  return session !== undefined && session.revoked_at === null && session.refresh_until > app.now();
}

// Ends every open session of the chain the session belongs to; their sockets
// are told.
export function revokeChain(app: App, changes: Changes, sessionId: string, reason: string): void {
  const open = app.db
    .prepare(
      `SELECT id FROM sessions WHERE revoked_at IS NULL
         AND chain_id = (SELECT chain_id FROM sessions WHERE id = ?)`,
    )
    .all(sessionId) as { id: string }[];
  for (const { id } of open) revokeSession(app, changes, id, reason, true);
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
