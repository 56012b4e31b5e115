// Sync of the personal workspace: the workspace list, snapshots, the change
// feed from a cursor, and batches of queued mutations from the client's
// outbox with idempotent replay and optimistic version checks.
import { requireMember, type WorkspaceRow } from "../access.js";
import type { App } from "../app.js";
import { transact, type Changes } from "../changes.js";
import { headCursor, isCursorReadable, readFeed } from "../feed.js";
import { ApiError, isRecord, json, type RequestContext, type Router } from "../http.js";
import {
  createPlaybook,
  deletePlaybook,
  findPlaybook,
  parseContent,
  playbookRecord,
  setFavorite,
  updatePlaybook,
  type PlaybookRow,
} from "../library.js";
import { randomToken, sha256Hex } from "../security.js";
import { authenticate } from "../sessions.js";
import { purgeDueTeams } from "../team-lifecycle.js";
import type { UserRow } from "../users.js";
import { integerParam, invalid, requiredParam } from "../validation.js";

export const MAX_BATCH = 100;
const IDEMPOTENCY_LIFETIME_MS = 24 * 60 * 60 * 1000;
// A full batch of the largest items the client can make.
const MUTATIONS_BODY_LIMIT = 64 * 1024 * 1024;

function status(app: App, ctx: RequestContext) {
  const { user } = authenticate(app, ctx);
  purgeDueTeams(app);
  const rows = app.db
    .prepare(
      `SELECT w.id, w.kind, w.name, w.delete_after, m.role FROM workspaces w
       JOIN memberships m ON m.workspace_id = w.id AND m.user_id = ?
       ORDER BY w.kind = 'team', w.created_at, w.id`,
    )
    .all(user.id) as { id: string; kind: string; name: string; delete_after: string | null; role: string }[];
  const workspaces = rows.map((row) => ({
    workspace_id: row.id,
    kind: row.kind,
    name: row.name,
    role: row.role,
    cursor: headCursor(app, row.id),
    ...(row.delete_after ? { delete_after: row.delete_after } : {}),
  }));
  return json(200, { workspaces });
}

function bootstrap(app: App, ctx: RequestContext) {
  const { user } = authenticate(app, ctx);
  const { workspace } = requireMember(app, requiredParam(ctx.query, "workspace_id"), user);
  const rows = app.db
    .prepare("SELECT * FROM playbooks WHERE workspace_id = ? AND deleted_at IS NULL ORDER BY created_at, id")
    .all(workspace.id) as PlaybookRow[];
  const items = rows.map((row) => playbookRecord(row, workspace.kind));
  const cursor = headCursor(app, workspace.id);
  return json(200, { workspace_id: workspace.id, items, cursor, snapshot_token: `${cursor}.${randomToken(12)}` });
}

function delta(app: App, ctx: RequestContext) {
  const { user } = authenticate(app, ctx);
  const { workspace } = requireMember(app, requiredParam(ctx.query, "workspace_id"), user);
  const cursor = integerParam(ctx.query.get("cursor"), "cursor", 0, Number.MAX_SAFE_INTEGER);
  const limit = integerParam(ctx.query.get("limit"), "limit", 1, 500, 100);
  if (app.faults.settings.expire_cursors || !isCursorReadable(app, workspace.id, cursor)) {
    throw new ApiError(410, "CURSOR_EXPIRED", "同步位置已过期，请重新加载工作区。");
  }
  return json(200, { workspace_id: workspace.id, ...readFeed(app, workspace.id, cursor, limit) });
}

interface Result {
  id: unknown;
  operation_id?: string;
  status: "applied" | "conflict" | "rejected";
  entity_id?: string;
  version?: number;
  etag?: string;
  code?: string;
  message?: string;
  field?: string;
  current?: unknown;
}

function rejected(
  id: unknown,
  operationId: string | undefined,
  code: string,
  message: string,
  extra: Partial<Result> = {},
): Result {
  return { id, ...(operationId ? { operation_id: operationId } : {}), status: "rejected", code, message, ...extra };
}

function isText(value: unknown, max: number): value is string {
  return typeof value === "string" && value.length > 0 && value.length <= max;
}

const OPERATION_TYPES = ["upsert", "delete", "favorite"] as const;
type OperationType = (typeof OPERATION_TYPES)[number];

// An operation whose envelope, hash, payload shape and workspace have passed.
interface Operation {
  id: string;
  operationId: string;
  type: OperationType;
  workspace: WorkspaceRow;
  entityId: string;
  baseVersion: number;
  payload: Record<string, unknown>;
  // The item in this workspace, a deleted one included.
  current: PlaybookRow | undefined;
}

function hasOnlyKey(payload: Record<string, unknown>, key: string): boolean {
  const keys = Object.keys(payload);
  return keys.length === 1 && keys[0] === key;
}

// A delete and a favourite each take one exact payload; an upsert's content
// rules are checked once its workspace is known.
function payloadError(type: OperationType, payload: Record<string, unknown>, workspaceId: string): ApiError | null {
  switch (type) {
    case "upsert":
      return payload.workspace_id === workspaceId
        ? null
        : new ApiError(400, "INVALID_OPERATION", "payload 的 workspace_id 与操作不一致。");
    case "delete":
      return hasOnlyKey(payload, "workspace_id") && payload.workspace_id === workspaceId
        ? null
        : invalid("payload", "删除操作的 payload 只能包含与操作一致的 workspace_id。");
    case "favorite":
      return hasOnlyKey(payload, "favorite") && typeof payload.favorite === "boolean"
        ? null
        : invalid("payload", "收藏操作的 payload 只能包含布尔值 favorite。");
  }
}

function applied(op: Operation, row?: PlaybookRow): Result {
  return {
    id: op.id,
    operation_id: op.operationId,
    status: "applied",
    entity_id: op.entityId,
    ...(row ? { version: row.version, etag: row.etag } : {}),
  };
}

function conflict(op: Operation): Result {
  return {
    id: op.id,
    operation_id: op.operationId,
    status: "conflict",
    code: "VERSION_CONFLICT",
    message: "服务端已有更新的版本。",
    entity_id: op.entityId,
    current: op.current ? playbookRecord(op.current, op.workspace.kind) : null,
  };
}

function applyUpsert(app: App, changes: Changes, user: UserRow, op: Operation): Result {
  let content;
  try {
    content = parseContent(op.payload, "prompt");
  } catch (error) {
    const failure = error as ApiError;
    return rejected(op.id, op.operationId, failure.code, failure.message, failure.extra);
  }
  if ((op.current?.version ?? 0) !== op.baseVersion) return conflict(op);
  const write = { workspace: op.workspace, content, actorId: user.id };
  const row = op.current
    ? updatePlaybook(app, changes, op.current, write)
    : createPlaybook(app, changes, { ...write, id: op.entityId });
  return applied(op, row);
}

// An item that is already gone leaves nothing to do. Only a newer version on
// the service stops a delete: the device deleting has not seen that edit.
function applyDelete(app: App, changes: Changes, op: Operation): Result {
  const { current } = op;
  if (!current || current.deleted_at) return applied(op);
  if (current.version > op.baseVersion) return conflict(op);
  deletePlaybook(app, changes, current);
  return applied(op);
}

// A flag, not an edit: the last write wins whatever version the device saw.
function applyFavorite(app: App, changes: Changes, op: Operation): Result {
  const { current } = op;
  if (!current || current.deleted_at) return applied(op);
  return applied(op, setFavorite(app, changes, current, op.payload.favorite === true));
}

// One operation of a batch. Problems with the operation become its result;
// they never fail the batch. Only applied results are kept for replay: a
// conflict or a refusal is decided afresh when the operation comes again.
function applyOperation(app: App, changes: Changes, user: UserRow, raw: unknown): Result {
  if (!isRecord(raw)) return rejected(null, undefined, "INVALID_OPERATION", "操作必须是对象。");
  const id = raw.id;
  const operationId = raw.operation_id ?? raw.id;
  if (!isText(id, 128) || !isText(operationId, 128)) {
    return rejected(id ?? null, undefined, "INVALID_OPERATION", "操作缺少有效的 id 或 operation_id。");
  }
  const {
    type,
    workspace_id: workspaceId,
    entity_id: entityId,
    base_version: baseVersion,
    request_hash: requestHash,
    payload,
  } = raw;
  if (
    !OPERATION_TYPES.includes(type as OperationType) ||
    raw.entity !== "playbook" ||
    !isText(workspaceId, 128) ||
    !isText(entityId, 128) ||
    !Number.isSafeInteger(baseVersion) ||
    (baseVersion as number) < 0 ||
    typeof requestHash !== "string" ||
    !/^[0-9a-fA-F]{64}$/.test(requestHash) ||
    !isRecord(payload)
  ) {
    return rejected(id, operationId, "INVALID_OPERATION", "操作字段不完整或格式不正确。");
  }
  // The hash covers the payload exactly as the client serialised it: compact JSON, members in order.
  const hash = requestHash.toLowerCase();
  if (sha256Hex(JSON.stringify(payload)) !== hash) {
    return rejected(id, operationId, "REQUEST_HASH_MISMATCH", "请求摘要与内容不一致。");
  }
  const stored = app.db
    .prepare("SELECT request_hash, result_json FROM applied_operations WHERE user_id = ? AND operation_id = ?")
    .get(user.id, operationId) as { request_hash: string; result_json: string } | undefined;
  if (stored) {
    if (stored.request_hash !== hash) {
      return rejected(id, operationId, "OPERATION_ID_REUSED", "该操作编号已用于其他内容。");
    }
    return { ...(JSON.parse(stored.result_json) as Result), id };
  }
  const shapeError = payloadError(type as OperationType, payload, workspaceId);
  if (shapeError) return rejected(id, operationId, shapeError.code, shapeError.message, shapeError.extra);
  let workspace;
  try {
    workspace = requireMember(app, workspaceId, user).workspace;
  } catch (error) {
    return rejected(id, operationId, (error as ApiError).code, (error as ApiError).message);
  }
  // Team content is published online, with releases; it never syncs through the outbox.
  if (workspace.kind !== "personal") {
    return rejected(id, operationId, "WORKSPACE_NOT_SYNCABLE", "Team 内容只能在线发布。");
  }
  const current = findPlaybook(app, entityId);
  if (current && current.workspace_id !== workspace.id) {
    return rejected(id, operationId, "ENTITY_ID_TAKEN", "该内容编号已被其他工作区使用。");
  }
  const op: Operation = {
    id,
    operationId,
    type: type as OperationType,
    workspace,
    entityId,
    baseVersion: baseVersion as number,
    payload,
    current,
  };
  const result =
    op.type === "upsert"
      ? applyUpsert(app, changes, user, op)
      : op.type === "delete"
        ? applyDelete(app, changes, op)
        : applyFavorite(app, changes, op);
  if (result.status === "applied") {
    app.db
      .prepare("INSERT INTO applied_operations (user_id, operation_id, request_hash, result_json) VALUES (?, ?, ?, ?)")
      .run(user.id, operationId, hash, JSON.stringify(result));
  }
  return result;
}

// The same Idempotency-Key with the same body replays the stored answer; with
// another body it is refused. Only successful answers are stored.
async function mutations(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  const key = ctx.header("idempotency-key")?.trim() ?? "";
  if (!key || key.length > 200) {
    throw new ApiError(400, "IDEMPOTENCY_KEY_REQUIRED", "缺少 Idempotency-Key 请求头。");
  }
  const body = await ctx.readJson();
  const operations = body.operations;
  if (!Array.isArray(operations))
    throw new ApiError(400, "VALIDATION_FAILED", "operations 必须是列表。", { field: "operations" });
  if (operations.length > MAX_BATCH) {
    throw new ApiError(413, "BATCH_TOO_LARGE", `每批最多 ${MAX_BATCH} 个操作。`);
  }
  const fingerprint = sha256Hex(JSON.stringify(body));
  app.db.prepare("DELETE FROM idempotency_keys WHERE created_at <= ?").run(app.now() - IDEMPOTENCY_LIFETIME_MS);
  const stored = app.db
    .prepare("SELECT request_hash, response_json FROM idempotency_keys WHERE user_id = ? AND key = ?")
    .get(auth.user.id, key) as { request_hash: string; response_json: string } | undefined;
  if (stored) {
    if (stored.request_hash !== fingerprint) {
      throw new ApiError(422, "IDEMPOTENCY_KEY_REUSED", "Idempotency-Key 已用于另一批不同的操作。");
    }
    return json(200, JSON.parse(stored.response_json), { "Idempotent-Replayed": "true" });
  }
  const answer = transact(app, auth.session.id, (changes) => {
    const results = operations.map((op) => applyOperation(app, changes, auth.user, op));
    app.db
      .prepare(
        "INSERT INTO idempotency_keys (user_id, key, request_hash, response_json, created_at) VALUES (?, ?, ?, ?, ?)",
      )
      .run(auth.user.id, key, fingerprint, JSON.stringify({ results }), app.now());
    return { results };
  });
  return json(200, answer);
}

export function registerSyncRoutes(router: Router, app: App): void {
  router.add("GET", "/sync/status", (ctx) => status(app, ctx));
  router.add("GET", "/sync/bootstrap", (ctx) => bootstrap(app, ctx));
  router.add("GET", "/sync/delta", (ctx) => delta(app, ctx));
  router.add("POST", "/sync/mutations", (ctx) => mutations(app, ctx), { bodyLimit: MUTATIONS_BODY_LIMIT });
}
