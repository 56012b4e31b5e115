// Sends the queued changes to the service in batches and settles each record
// by its result.
import { apiRequest } from "../platform/api";
import { preserveDesktopConflict } from "./conflict-copy";
import { sha256Hex } from "../platform/crypto";
import { invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import {
  awaitsUndo,
  compactJson,
  inOutboxTurn,
  isRefused,
  noteAppliedVersion,
  operationIdOf,
  operationTypeOf,
  readOutbox,
  updateOutboxRecord,
  type OperationType,
  type OutboxRecord,
} from "./outbox";
import { errorMessage, RequestError } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { dropRememberedValues } from "../library/remembered-values";
import { refreshCachedItem, storeServiceItem } from "../library/resources";

const MUTATION_BATCH_SIZE = 100;
const DELETED_ELSEWHERE_NOTICE = "原内容已在其他设备删除，你的修改已另存为新内容。";
const DELETE_CONFLICT_NOTICE = "这条内容已在其他设备上修改，已保留较新的版本，没有删除。";
const SENDABLE_STATUSES: ReadonlySet<string> = new Set(["queued", "failed", "in_flight"]);

interface Operation {
  id: string;
  operation_id: string;
  type: OperationType;
  entity: "playbook";
  workspace_id: string;
  entity_id: string;
  base_version: number;
  request_hash: string;
  payload: Record<string, unknown>;
}

function nonEmptyText(value: unknown, maxLength = Infinity): value is string {
  return typeof value === "string" && value.length >= 1 && value.length <= maxLength;
}

// The operation of a record whose metadata is complete, else null.
export function outboxOperation(record: OutboxRecord): Operation | null {
  const operationId = operationIdOf(record);
  const type = operationTypeOf(record);
  if (
    type === null ||
    !nonEmptyText(operationId, 128) ||
    !nonEmptyText(record.workspaceId) ||
    record.entity !== "playbook" ||
    !nonEmptyText(record.entityId) ||
    !Number.isSafeInteger(record.baseVersion) ||
    record.baseVersion < 0 ||
    typeof record.requestHash !== "string" ||
    !/^[0-9a-fA-F]{64}$/.test(record.requestHash) ||
    !isRecord(record.payload)
  ) {
    return null;
  }
  return {
    id: record.id,
    operation_id: operationId,
    type,
    entity: "playbook",
    workspace_id: record.workspaceId,
    entity_id: record.entityId,
    base_version: record.baseVersion,
    request_hash: record.requestHash,
    payload: record.payload,
  };
}

// The same operations give the same key, so a batch sent again after a lost
// answer is recognised by the service.
export async function batchIdempotencyKey(operations: readonly Operation[]): Promise<string> {
  const fingerprint = operations.map((operation) => ({
    operation_id: operation.operation_id,
    request_hash: operation.request_hash,
  }));
  return `sync-${await sha256Hex(compactJson(fingerprint))}`;
}

// What one drain has learnt so far.
interface Drain {
  // Ids of the conflict copies queued on the way.
  copies: Set<string>;
  // Items with a change left unsettled by an earlier batch: their later
  // changes build on it and wait for the next pass.
  held: Set<string>;
  // Items whose change was settled as a version conflict.
  conflicts: Set<string>;
  // Failures that fail the pass once the drain has settled every other record
  // (stopping at the first would leave a flaky service's whole backlog to be
  // sent again pass after pass): fetching an applied item failed, or the
  // service answered a batch with 429 and so asked for time.
  passFailures: unknown[];
}

// The items whose change the last drain settled as a version conflict.
let conflictedItems: ReadonlySet<string> = new Set();

export function settledAsConflict(entityId: string): boolean {
  return conflictedItems.has(entityId);
}

export async function drainDesktopOutbox(): Promise<void> {
  const drain: Drain = { copies: new Set(), held: new Set(), conflicts: new Set(), passFailures: [] };
  conflictedItems = drain.conflicts;
  const pending = (await readOutbox()).filter(
    (record) => SENDABLE_STATUSES.has(record.status) && !isRefused(record) && !awaitsUndo(record),
  );
  await sendRecords(pending, drain);
  if (drain.copies.size > 0) {
    // The copies of conflicting changes were queued during this pass; sending
    // them now lets the pass end synced. A copy is a new item, so it cannot
    // conflict in turn.
    const queuedCopies = (await readOutbox()).filter(
      (record) => record.status === "queued" && drain.copies.has(record.entityId),
    );
    await sendRecords(queuedCopies, drain);
  }
  if (drain.passFailures.length > 0) throw drain.passFailures[0];
}

async function sendRecords(records: readonly OutboxRecord[], drain: Drain): Promise<void> {
  for (let start = 0; start < records.length; start += MUTATION_BATCH_SIZE) {
    const batch = records.slice(start, start + MUTATION_BATCH_SIZE);
    await sendBatch(
      batch.filter((record) => !drain.held.has(record.entityId)),
      drain,
    );
  }
}

// Marks the batch in flight before it is sent, so that a change queued
// meanwhile never takes over an operation the service may already have
// applied, and answers the records as they are now: a change queued between
// the outbox read and the mark travels with them.
function markInFlight(batch: readonly OutboxRecord[]): Promise<OutboxRecord[]> {
  return inOutboxTurn(async () => {
    for (const record of batch) {
      if (record.status === "in_flight") continue;
      await invoke("local_db_update_outbox", {
        id: record.id,
        status: "in_flight",
        attempts: record.attempts,
        lastError: record.lastError,
      });
    }
    const ids = new Set(batch.map((record) => record.id));
    return (await readOutbox()).filter((record) => ids.has(record.id) && record.status === "in_flight");
  });
}

// Without an answer, or with a server error, the batch may have been applied:
// its records stay in flight, and later changes of their items build on them.
function outcomeUnknown(error: unknown): boolean {
  return !(error instanceof RequestError) || error.status === 0 || error.status >= 500;
}

const CONTENT_FIELDS = ["kind", "title", "description", "body", "variables", "tags"] as const;

// Whether the service's item has exactly the content the record sends.
function holdsChange(current: Record<string, unknown>, record: OutboxRecord): boolean {
  const payload = record.payload as Record<string, unknown>;
  return CONTENT_FIELDS.every((field) => compactJson(current[field]) === compactJson(payload[field]));
}

async function sendBatch(batch: readonly OutboxRecord[], drain: Drain): Promise<void> {
  const valid: OutboxRecord[] = [];
  for (const record of batch) {
    if (outboxOperation(record)) valid.push(record);
    else await updateOutboxRecord(record, "failed", "MUTATION_METADATA_MISSING");
  }
  if (valid.length === 0) return;
  const sent = (await markInFlight(valid)).flatMap((record) => {
    const operation = outboxOperation(record);
    return operation ? [{ record, operation }] : [];
  });
  if (sent.length === 0) return;

  const operations = sent.map(({ operation }) => operation);
  let answer: Record<string, unknown>;
  try {
    answer = await apiRequest("/sync/mutations", {
      method: "POST",
      headers: { "Idempotency-Key": await batchIdempotencyKey(operations) },
      body: compactJson({ operations }),
    });
  } catch (error) {
    const message = errorMessage(error, "SYNC_FAILED");
    const status = outcomeUnknown(error) ? "in_flight" : "failed";
    for (const { record } of sent) {
      await updateOutboxRecord(record, status, message);
      drain.held.add(record.entityId);
    }
    // Failing the pass makes the next one wait as long as the service asked.
    if (error instanceof RequestError && error.status === 429) drain.passFailures.push(error);
    return;
  }

  const results = Array.isArray(answer.results) ? answer.results.filter(isRecord) : [];
  for (const { record, operation } of sent) {
    const result = results.find((candidate) => candidate.id === operation.operation_id || candidate.id === record.id);
    if (!result) {
      await updateOutboxRecord(record, "failed", "MUTATION_RESULT_MISSING");
      drain.held.add(record.entityId);
    } else if (result.status === "applied" && operation.type === "delete") {
      await invoke("local_db_delete_playbook", { workspaceId: record.workspaceId, entityId: record.entityId });
      await invoke("local_db_remove_outbox", { id: record.id });
      dropRememberedValues(record.entityId);
    } else if (result.code === "VERSION_CONFLICT" && operation.type === "delete") {
      // Changed elsewhere since this device read it: the newer version stays.
      // The record goes first: the store keeps an item with a pending
      // deletion out of the cache.
      drain.conflicts.add(record.entityId);
      await invoke("local_db_remove_outbox", { id: record.id });
      if (isRecord(result.current)) await storeServiceItem(result.current);
      setNotice(DELETE_CONFLICT_NOTICE, "warning");
    } else if (result.status === "applied") {
      // The item is read again (a delta pass left it alone while the change
      // waited); a favourite makes no version.
      const entityId = nonEmptyText(result.entity_id) ? result.entity_id : record.entityId;
      if (operation.type === "upsert") {
        noteAppliedVersion(entityId, Number.isSafeInteger(result.version) ? (result.version as number) : record.baseVersion + 1);
      }
      try {
        await refreshCachedItem(record.workspaceId, entityId);
      } catch (error) {
        // The record stays in flight and is sent again under the same
        // operation id; the pass fails once the drain is done.
        drain.passFailures.push(error);
        continue;
      }
      await invoke("local_db_remove_outbox", { id: record.id });
    } else if (result.code === "VERSION_CONFLICT" && isRecord(result.current) && holdsChange(result.current, record)) {
      // The service already has this very change: one whose answer was lost
      // and that could not be sent again under its operation id (a guest's,
      // carried into the account it bound to).
      await storeServiceItem(result.current);
      await invoke("local_db_remove_outbox", { id: record.id });
    } else if (result.code === "VERSION_CONFLICT") {
      // The user's text lives on in a queued copy, so the record is settled:
      // kept, it would hold every later pass offline. The item itself takes
      // the service's version, which later edits build on.
      await updateOutboxRecord(record, "conflict", "VERSION_CONFLICT");
      drain.conflicts.add(record.entityId);
      drain.copies.add((await preserveDesktopConflict(record, result.current)).id);
      if (isRecord(result.current)) await storeServiceItem(result.current);
      await invoke("local_db_remove_outbox", { id: record.id });
      setNotice(isRecord(result.current) ? desktopI18n.t("editor.conflictQueued") : DELETED_ELSEWHERE_NOTICE, "warning");
    } else {
      await updateOutboxRecord(record, "failed", nonEmptyText(result.code) ? result.code : "MUTATION_REJECTED");
      drain.held.add(record.entityId);
    }
  }
}
