// Sends the queued changes to the service in batches and settles each record
// by its result.
import { apiRequest } from "./api";
import { preserveDesktopConflict } from "./conflict-copy";
import { sha256Hex } from "./crypto";
import { invoke } from "./host";
import { compactJson, operationIdOf, readOutbox, updateOutboxRecord, type OutboxRecord } from "./outbox";
import { errorMessage } from "./request-error";
import { isRecord } from "./resource-record";
import { refreshCachedItem } from "./resources";

const MUTATION_BATCH_SIZE = 100;
const SENDABLE_STATUSES: ReadonlySet<string> = new Set(["queued", "failed", "in_flight"]);

interface Operation {
  id: string;
  operation_id: string;
  type: "upsert";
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
  if (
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
    type: "upsert",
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

export async function drainDesktopOutbox(): Promise<void> {
  const pending = (await readOutbox()).filter((record) => SENDABLE_STATUSES.has(record.status));
  const copies = await sendRecords(pending);
  if (copies.size === 0) return;
  // The copies of conflicting changes were queued during this pass; sending
  // them now lets the pass end synced. A copy is a new item, so it cannot
  // conflict in turn.
  const queuedCopies = (await readOutbox()).filter(
    (record) => record.status === "queued" && copies.has(record.entityId),
  );
  await sendRecords(queuedCopies);
}

// Returns the ids of the conflict copies queued on the way.
async function sendRecords(records: readonly OutboxRecord[]): Promise<Set<string>> {
  const copies = new Set<string>();
  for (let start = 0; start < records.length; start += MUTATION_BATCH_SIZE) {
    await sendBatch(records.slice(start, start + MUTATION_BATCH_SIZE), copies);
  }
  return copies;
}

async function sendBatch(batch: readonly OutboxRecord[], copies: Set<string>): Promise<void> {
  const sent: { record: OutboxRecord; operation: Operation }[] = [];
  for (const record of batch) {
    const operation = outboxOperation(record);
    if (operation) sent.push({ record, operation });
    else await updateOutboxRecord(record, "failed", "MUTATION_METADATA_MISSING");
  }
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
    for (const { record } of sent) await updateOutboxRecord(record, "failed", message);
    return;
  }

  const results = Array.isArray(answer.results) ? answer.results.filter(isRecord) : [];
  for (const { record, operation } of sent) {
    const result = results.find((candidate) => candidate.id === operation.operation_id || candidate.id === record.id);
    if (!result) {
      await updateOutboxRecord(record, "failed", "MUTATION_RESULT_MISSING");
    } else if (result.status === "applied") {
      // A failure here fails the pass; the record stays and is sent again
      // under the same operation id.
      const entityId = nonEmptyText(result.entity_id) ? result.entity_id : record.entityId;
      await refreshCachedItem(record.workspaceId, entityId);
      await invoke("local_db_remove_outbox", { id: record.id });
    } else if (result.code === "VERSION_CONFLICT") {
      // The user's text lives on in a queued copy, so the record is settled:
      // kept, it would hold every later pass offline. The item itself takes
      // the service's version, which later edits build on.
      await updateOutboxRecord(record, "conflict", "VERSION_CONFLICT");
      copies.add((await preserveDesktopConflict(record, result.current)).id);
      if (isRecord(result.current)) {
        await invoke("local_db_upsert_playbook", { playbookJson: JSON.stringify(result.current) });
      }
      await invoke("local_db_remove_outbox", { id: record.id });
    } else {
      await updateOutboxRecord(record, "failed", nonEmptyText(result.code) ? result.code : "MUTATION_REJECTED");
    }
  }
}
