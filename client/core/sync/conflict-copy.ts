// When the service kept a newer version of an item, the user's text survives
// as a new item beside it.
import { randomID } from "../platform/crypto";
import { storeAndQueueChange, type OutboxRecord } from "./outbox";
import { isRecord, type Resource } from "../library/resource-record";
import { state } from "../state";

const CONFLICT_COPY_SUFFIX = "（冲突副本）";

export async function preserveDesktopConflict(record: OutboxRecord, current: unknown): Promise<Resource> {
  const now = new Date().toISOString();
  const merged: Record<string, unknown> = {
    ...(isRecord(current) ? current : {}),
    ...(isRecord(record.payload) ? record.payload : {}),
  };
  const title = typeof merged.title === "string" && merged.title !== "" ? merged.title : "Untitled Prompt";
  const copy: Resource = {
    ...merged,
    id: randomID(),
    workspace_id: record.workspaceId,
    title: `${title}${CONFLICT_COPY_SUFFIX}`,
    body: typeof merged.body === "string" ? merged.body : "",
    version: 0,
    etag: "",
    source: "personal",
    created_at: typeof merged.created_at === "string" && merged.created_at !== "" ? merged.created_at : now,
    updated_at: now,
  };
  // Queued as a new item: a copy kept only in the cache would vanish with the
  // next snapshot of the workspace, and the user's text with it.
  await storeAndQueueChange(copy, 0);
  state.resources = [copy, ...state.resources.filter((item) => item.id !== copy.id)];
  return copy;
}
