// Queued changes of personal items in the host's local outbox. Client and
// host name a change by the same request hash: SHA-256 of the payload's
// compact JSON.
import { randomID, sha256Hex } from "../platform/crypto";
import { invoke } from "../platform/host";
import { normalizeKind, type Resource } from "../library/resource-record";
import { saveLocalResource } from "../library/resources";

export type OutboxStatus = "queued" | "failed" | "conflict" | "in_flight";

// One record as `local_db_list_outbox` reports it. Fields are checked before
// a record is sent, since the host lists whatever it holds.
export interface OutboxRecord {
  id: string;
  operationId?: string;
  workspaceId: string;
  entity: string;
  // Absent from a store that predates operation types.
  type?: string;
  entityId: string;
  payload: unknown;
  baseVersion: number;
  requestHash: string;
  status: OutboxStatus | string;
  attempts: number;
  lastError: string;
  createdAt: string;
}

export interface MutationPayload {
  workspace_id: string;
  kind: string;
  title: string;
  description: string;
  body: string;
  variables: unknown[];
  tags: unknown[];
}

// Records still waiting to reach the service; a pass that ends with any of
// them ends offline.
export const OPEN_STATUSES: ReadonlySet<string> = new Set(["queued", "failed", "conflict", "in_flight"]);

// Answers the service gives an operation that sending it again unchanged can
// never turn into success: the record is marked failed once and waits for
// the item's next change (which queues it afresh), the user's retry or
// discard. Not among them: REQUEST_HASH_MISMATCH (the host lists such a
// record with its payload's hash recomputed, so a resend can succeed),
// WORKSPACE_NOT_FOUND (a workspace id queued before the account changed is
// moved to the new one), conflicts, and any failure of the request itself.
const PERMANENT_REFUSALS: ReadonlySet<string> = new Set([
  "VALIDATION_FAILED",
  "INVALID_OPERATION",
  "OPERATION_ID_REUSED",
  "ENTITY_ID_TAKEN",
  "WORKSPACE_NOT_SYNCABLE",
  "MUTATION_METADATA_MISSING",
]);

export function isPermanentRefusal(code: string): boolean {
  return PERMANENT_REFUSALS.has(code);
}

// A deletion stays on this device while the user can still undo it.
export const DELETE_UNDO_MS = 5_000;

export function awaitsUndo(record: OutboxRecord, now: number = Date.now()): boolean {
  return (
    record.type === "delete" && record.status === "queued" && now - Date.parse(record.createdAt) < DELETE_UNDO_MS
  );
}

// A record the service has refused for good: it is not sent by a pass, and a
// pass that leaves only such records behind is not offline.
export function isRefused(record: OutboxRecord): boolean {
  return record.status === "failed" && isPermanentRefusal(record.lastError);
}

// Keys in this order: the request hash covers the serialised text.
export function mutationPayload(resource: Resource): MutationPayload {
  return {
    workspace_id: resource.workspace_id ?? "",
    kind: normalizeKind(resource.kind),
    title: resource.title,
    description: resource.description || "",
    body: resource.body,
    variables: resource.variables ?? [],
    tags: resource.tags ?? [],
  };
}

// Compact JSON as the host writes it: no blanks, members in their order,
// UTF-8 characters as they are, only the escapes JSON requires.
export function compactJson(value: unknown): string {
  return JSON.stringify(value);
}

export function operationIdOf(record: OutboxRecord): unknown {
  return record.operationId ?? record.id;
}

export async function readOutbox(): Promise<OutboxRecord[]> {
  const text = await invoke<string | null>("local_db_list_outbox");
  const parsed: unknown = text ? JSON.parse(text) : [];
  return Array.isArray(parsed) ? (parsed as OutboxRecord[]) : [];
}

export async function updateOutboxRecord(record: OutboxRecord, status: OutboxStatus, lastError: string): Promise<void> {
  const attempts = Number.isSafeInteger(record.attempts) && record.attempts >= 0 ? record.attempts + 1 : 1;
  await invoke("local_db_update_outbox", { id: record.id, status, attempts, lastError });
}

function freshOperationId(entityId: string): string {
  let id = randomID();
  while (id === entityId) id = randomID();
  return id;
}

// Work that reads the outbox and then writes it by what it read takes turns:
// a batch marked in flight between a change's read and its write would make
// the host drop that write (it leaves records in flight alone), or leave the
// change built on a version the batch replaces.
let outboxTurn: Promise<unknown> = Promise.resolve();

export function inOutboxTurn<T>(work: () => Promise<T>): Promise<T> {
  const turn = outboxTurn.then(work, work);
  outboxTurn = turn.catch(() => undefined);
  return turn;
}

// The version each item's change from this device made once the service
// applied it. This device's changes of an item follow one another, so a
// change whose item was read before that answer came back (and its record
// removed) is still made on top of it, and builds on its version rather than
// conflicting with it.
const appliedVersions = new Map<string, number>();

export function noteAppliedVersion(entityId: string, version: number): void {
  appliedVersions.set(entityId, Math.max(version, appliedVersions.get(entityId) ?? 0));
}

// What a queued record does to its item. A record listed without a type was
// queued before the store knew of types: an upsert.
export type OperationType = "upsert" | "delete" | "favorite";
const OPERATION_TYPES: ReadonlySet<string> = new Set<OperationType>(["upsert", "delete", "favorite"]);

export function operationTypeOf(record: OutboxRecord): OperationType | null {
  const type = record.type ?? "upsert";
  return OPERATION_TYPES.has(type) ? (type as OperationType) : null;
}

interface ItemOperation {
  type: OperationType;
  item: Resource;
  payload: unknown;
  baseVersion: number;
}

// Queues an operation on a personal item. At most one unsent record per item
// and type remains: the newest operation travels under the operation id of a
// record still queued, and failed or conflicting attempts give way to it; an
// edit never drops a queued favourite or the other way round (a delete's
// record replaces the item's others in the store). An operation in flight
// stays, since the service may already have applied it: a new edit builds on
// the version an edit in flight makes and is sent after it.
async function queueItemOperation({ type, item, payload, baseVersion }: ItemOperation): Promise<void> {
  const payloadJson = compactJson(payload);
  const requestHash = await sha256Hex(payloadJson);

  await inOutboxTurn(async () => {
    // A new operation is always safe, so an unreadable outbox counts as empty.
    // Item ids are unique across workspaces, and an item made before the
    // personal workspace had its id may be shown under the temporary id while
    // its queued changes already carry the real one: they are matched by item.
    const records = (await readOutbox().catch(() => [])).filter(
      (record) => record.entity === "playbook" && record.entityId === item.id,
    );
    const open = records.filter(
      (record) => operationTypeOf(record) === type && ["queued", "failed", "conflict"].includes(record.status),
    );
    const firstQueued = open.find((record) => record.status === "queued");
    const reused = firstQueued && operationIdOf(firstQueued) !== item.id ? firstQueued : undefined;
    for (const record of open) {
      if (record !== reused) await invoke("local_db_remove_outbox", { id: record.id });
    }
    const afterInFlight = records
      .filter((record) => record.status === "in_flight" && operationTypeOf(record) === "upsert")
      .map((record) => record.baseVersion + 1);

    const operationId = reused ? String(operationIdOf(reused)) : freshOperationId(item.id);
    await invoke("local_db_enqueue_mutation", {
      id: reused?.id ?? operationId,
      workspaceId: item.workspace_id ?? "",
      entity: "playbook",
      entityId: item.id,
      type,
      payloadJson,
      baseVersion: Math.max(baseVersion, reused?.baseVersion ?? 0, appliedVersions.get(item.id) ?? 0, ...afterInFlight),
      requestHash,
      createdAt: new Date().toISOString(),
    });
  });
}

function versionOf(resource: Resource): number {
  return Number.isSafeInteger(resource.version) ? resource.version! : 0;
}

// Queues a change of a personal item's content.
export function enqueueDesktopMutation(resource: Resource, baseVersion: number = versionOf(resource)): Promise<void> {
  return queueItemOperation({ type: "upsert", item: resource, payload: mutationPayload(resource), baseVersion });
}

// Queues the deletion of a personal item, checked on the service against the
// version this device has.
export function enqueueDeletion(resource: Resource): Promise<void> {
  const payload = { workspace_id: resource.workspace_id ?? "" };
  return queueItemOperation({ type: "delete", item: resource, payload, baseVersion: versionOf(resource) });
}

// Queues the item's favourite flag as it is now: a flag, not an edit, so it
// makes no version and the last one sent wins.
export function enqueueFavorite(resource: Resource): Promise<void> {
  const payload = { favorite: resource.favorite === true };
  return queueItemOperation({ type: "favorite", item: resource, payload, baseVersion: versionOf(resource) });
}

// Stores a personal item in the cache and queues its change. Stored first, so
// that an item the cache refuses is never queued, and again once queued: a
// snapshot that a running pass loads in between drops every cached row that
// no queued change protects.
export async function storeAndQueueChange(resource: Resource, baseVersion?: number): Promise<void> {
  await saveLocalResource(resource);
  await enqueueDesktopMutation(resource, baseVersion);
  await saveLocalResource(resource);
}
