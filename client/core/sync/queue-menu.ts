// The sync queue menu: the changes still waiting to reach the service, a
// retry of them all, and discarding one change.
import { apiRequest } from "../platform/api";
import { confirmWithUser } from "../confirmation";
import { invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { itemLimitExceeded, type LimitedContent } from "../library/item-limits";
import { setNotice } from "../notices";
import { inOutboxTurn, isRefused, readOutbox, type OutboxRecord } from "./outbox";
import { UNTITLED_PROMPT } from "../library/prompt-metadata";
import { render } from "../render";
import { RequestError } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { loadLocalResources, storeServiceItem } from "../library/resources";
import { state } from "../state";
import { runningSync, syncAll } from "./sync";

const DISCARD_NEEDS_SERVICE = "暂时无法连接服务端，修改未放弃；请稍后重试。";

// The title the change gives its item.
export function queuedChangeTitle(record: OutboxRecord): string {
  const title = isRecord(record.payload) ? record.payload.title : undefined;
  return typeof title === "string" && title.trim() !== "" ? title : UNTITLED_PROMPT;
}

// Why the service refused the change, in words: the limit its content
// exceeds when this client can tell, else the service's code.
export function refusalReason(record: OutboxRecord): string {
  const payload = record.payload;
  const content =
    isRecord(payload) && typeof payload.title === "string" && typeof payload.body === "string"
      ? (payload as unknown as LimitedContent)
      : null;
  return (content && itemLimitExceeded(content)) ?? record.lastError;
}

async function refreshQueuedChanges(): Promise<void> {
  state.queuedChanges = await readOutbox().catch(() => state.queuedChanges);
}

export async function toggleSyncQueue(): Promise<void> {
  state.syncQueueOpen = !state.syncQueueOpen;
  render();
  if (!state.syncQueueOpen) return;
  await refreshQueuedChanges();
  render();
}

export function closeSyncQueue(): void {
  if (!state.syncQueueOpen) return;
  state.syncQueueOpen = false;
  render();
}

// Runs a pass now. Records the service refused for good are sent once more
// too: the user asked for it, and what made them fail may have changed on
// the service (an item id freed, a rule relaxed); refused again, they are
// marked failed again after this one request.
export async function retryQueuedChanges(): Promise<void> {
  await runningSync()?.catch(() => undefined);
  await inOutboxTurn(async () => {
    for (const record of (await readOutbox()).filter(isRefused)) {
      await invoke("local_db_update_outbox", {
        id: record.id,
        status: "queued",
        attempts: record.attempts,
        lastError: record.lastError,
      });
    }
  });
  await syncAll().catch(() => undefined);
  await refreshQueuedChanges();
  render();
}

// After the user confirms, drops every queued change of the record's item and
// puts the service's version of it in the cache, or removes the item when the
// service has none (it never reached the service). Without the service, only
// a change that was never sent can go: the service's version is unknown.
export async function discardQueuedChange(recordId: string): Promise<void> {
  const record = state.queuedChanges.find((candidate) => candidate.id === recordId);
  if (!record) return;
  if (!confirmWithUser(desktopI18n.t("queue.confirmDiscard", { title: queuedChangeTitle(record) }))) return;
  // A batch in the air may still carry the change.
  await runningSync()?.catch(() => undefined);

  let serviceItem: Record<string, unknown> | null = null;
  try {
    serviceItem = await apiRequest(`/playbooks/${encodeURIComponent(record.entityId)}`);
  } catch (error) {
    const absent = error instanceof RequestError && error.status === 404;
    const neverSent = record.baseVersion === 0 && record.status !== "in_flight";
    if (!absent && !neverSent) {
      setNotice(DISCARD_NEEDS_SERVICE, "error");
      return;
    }
  }
  await inOutboxTurn(async () => {
    for (const other of await readOutbox()) {
      if (other.entity === record.entity && other.entityId === record.entityId) {
        await invoke("local_db_remove_outbox", { id: other.id });
      }
    }
  });
  if (serviceItem) {
    await storeServiceItem(serviceItem);
  } else {
    await invoke("local_db_delete_playbook", { workspaceId: record.workspaceId, entityId: record.entityId });
  }
  await loadLocalResources();
  await refreshQueuedChanges();
  if (state.queuedChanges.length === 0) state.syncQueueOpen = false;
  render();
}
