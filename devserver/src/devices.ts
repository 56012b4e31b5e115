// Device records: one per installation (device key) and account. The key
// itself identifies an installation the way a password would, so only its
// SHA-256 is stored.
import { randomUUID } from "node:crypto";
import { isoTime, type App } from "./app.js";
import { ApiError, type RequestContext } from "./http.js";
import { sha256Hex } from "./security.js";

export interface DeviceRow {
  id: string;
  user_id: string;
  key_hash: string;
  name: string;
  platform: string;
  created_at: string;
  last_seen_at: string;
}

const DEVICE_KEY_SHAPE = /^[A-Za-z0-9._~-]{16,128}$/;
const PLATFORMS = ["windows", "macos", "linux"];

// The hash of the request's X-Device-Key, or undefined when the header is absent or empty.
export function deviceKeyHash(ctx: RequestContext): string | undefined {
  return hashDeviceKey(ctx.header("x-device-key"));
}

export function hashDeviceKey(key: string | null | undefined): string | undefined {
  if (!key) return undefined;
  if (!DEVICE_KEY_SHAPE.test(key)) throw new ApiError(400, "DEVICE_KEY_INVALID", "设备标识格式不正确。");
  return sha256Hex(key);
}

export function requireDeviceKeyHash(ctx: RequestContext): string {
  const hash = deviceKeyHash(ctx);
  if (!hash) throw new ApiError(400, "DEVICE_KEY_REQUIRED", "缺少设备标识（X-Device-Key）。");
  return hash;
}

// Finds or registers the account's record for this installation and notes the
// visit. Name and platform are updated only when the request states them.
export function ensureDevice(app: App, userId: string, keyHash: string, ctx: RequestContext): DeviceRow {
  const platformHeader = ctx.header("x-client-platform");
  const now = isoTime(app);
  app.db
    .prepare(
      `INSERT INTO devices (id, user_id, key_hash, name, platform, created_at, last_seen_at)
       VALUES (@id, @userId, @keyHash, COALESCE(@name, 'Unknown device'), COALESCE(@platform, 'unknown'), @now, @now)
       ON CONFLICT (user_id, key_hash) DO UPDATE SET name = COALESCE(@name, name),
         platform = COALESCE(@platform, platform), last_seen_at = @now`,
    )
    .run({
      id: randomUUID(),
      userId,
      keyHash,
      name: ctx.header("x-device-name")?.trim().slice(0, 100) || null,
      platform: platformHeader && PLATFORMS.includes(platformHeader) ? platformHeader : null,
      now,
    });
  return app.db.prepare("SELECT * FROM devices WHERE user_id = ? AND key_hash = ?").get(userId, keyHash) as DeviceRow;
}

export function findDevice(app: App, id: string): DeviceRow | undefined {
  return app.db.prepare("SELECT * FROM devices WHERE id = ?").get(id) as DeviceRow | undefined;
}

export function deviceRecord(device: DeviceRow) {
  return {
    id: device.id,
    name: device.name,
    platform: device.platform,
    created_at: device.created_at,
    last_seen_at: device.last_seen_at,
  };
}
