// The changes an account left queued in the local database when another
// account takes the database over: switching accounts clears them there, so
// they are counted before anything that would lose them, and a guest's are
// carried into the account it binds to.
import { PERSONAL_WORKSPACE_PLACEHOLDER } from "../constants";
import { randomID, sha256Hex } from "../platform/crypto";
import { invoke } from "../platform/host";
import { compactJson, OPEN_STATUSES, readOutbox, type OutboxRecord } from "./outbox";
import { isRecord, type Resource } from "../library/resource-record";
import { saveLocalResource } from "../library/resources";

export interface CarriedChange {
  record: OutboxRecord;
  // The item as the cache shows it, when it has it.
  item: Resource | undefined;
}

// The records that have not reached the service (as far as this device knows).
export async function unsentChanges(): Promise<OutboxRecord[]> {
  return (await readOutbox()).filter((record) => OPEN_STATUSES.has(record.status));
}

// How many items those records change.
export function unsentItemCount(records: readonly OutboxRecord[]): number {
  return new Set(records.map((record) => record.entityId)).size;
}

// The id of the account whose data the local database holds, or "" when it
// holds none (or its record cannot be read).
export async function storedAccountId(): Promise<string> {
  const text = await invoke<string | null>("local_db_get_user");
  let user: unknown = null;
  try {
    user = text ? JSON.parse(text) : null;
  } catch {
    // The host checks the record it stores; an unreadable one names nobody.
  }
  return isRecord(user) && typeof user.id === "string" ? user.id : "";
}

// Reads, before the switch, what is to be queued again after it.
export async function collectCarriedChanges(records: readonly OutboxRecord[]): Promise<CarriedChange[]> {
  const text = await invoke<string | null>("local_db_list_playbooks");
  const parsed: unknown = text ? JSON.parse(text) : [];
  const cached = new Map(
    (Array.isArray(parsed) ? parsed : []).filter(isRecord).map((item) => [item.id, item as unknown as Resource]),
  );
  return [...records]
    .sort((a, b) => String(a.createdAt).localeCompare(String(b.createdAt)))
    .map((record) => ({ record, item: cached.get(record.entityId) }));
}

// Stores and queues the carried changes in the new account's database, in
// the order they were made, under the temporary personal workspace id that
// every pass rebinds to the account's own. Each gets a new operation id, and
// so its batch a new idempotency key: the service kept the old ones for the
// account that has ended. A record that may already have been applied keeps
// its base version, so the service answers it with its own copy of the same
// change, which the drain takes as applied rather than as a conflict.
export async function requeueCarriedChanges(changes: readonly CarriedChange[]): Promise<void> {
  for (const { record, item } of changes) {
    if (!isRecord(record.payload)) continue;
    const payload = { ...record.payload, workspace_id: PERSONAL_WORKSPACE_PLACEHOLDER };
    const payloadJson = compactJson(payload);
    const shown = item ?? ({ ...payload, id: record.entityId, version: record.baseVersion } as unknown as Resource);
    await saveLocalResource({ ...shown, workspace_id: PERSONAL_WORKSPACE_PLACEHOLDER });
    const id = randomID();
    await invoke("local_db_enqueue_mutation", {
      id,
      workspaceId: PERSONAL_WORKSPACE_PLACEHOLDER,
      entity: "playbook",
      entityId: record.entityId,
      payloadJson,
      baseVersion: record.baseVersion,
      requestHash: await sha256Hex(payloadJson),
      createdAt: record.createdAt,
    });
  }
}
