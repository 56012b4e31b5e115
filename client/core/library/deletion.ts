// Deleting a personal item: gone from the cache and the views at once, queued
// at once (a restart keeps it), and sent only once the undo window has closed.
// An undo puts back the item and the changes the deletion replaced.
import { confirmWithUser } from "../confirmation";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { invoke } from "../platform/host";
import { state } from "../state";
import {
  compactJson,
  DELETE_UNDO_MS,
  enqueueDeletion,
  inOutboxTurn,
  operationTypeOf,
  readOutbox,
  type OutboxRecord,
} from "../sync/outbox";
import { syncAll } from "../sync/sync";
import type { Resource } from "./resource-record";
import { notStoredText, saveLocalResource } from "./resources";
import { getResource, isCuratable } from "./resource-selection";


interface PendingDeletion {
  item: Resource;
  // The item's unsent records that the deletion replaced.
  replaced: OutboxRecord[];
}

let pendingDeletion: PendingDeletion | null = null;

function replacedBy(records: readonly OutboxRecord[], item: Resource): OutboxRecord[] {
  return records.filter(
    (record) =>
      record.entity === "playbook" &&
      record.entityId === item.id &&
      operationTypeOf(record) !== "delete" &&
      ["queued", "failed", "conflict"].includes(record.status),
  );
}

export async function deleteResource(id: string): Promise<void> {
  const item = getResource(id);
  if (!item || !isCuratable(item)) return;
  if (!confirmWithUser(desktopI18n.t("desktop.deleteConfirm", { title: item.title }))) return;
  let replaced: OutboxRecord[];
  try {
    replaced = replacedBy(await readOutbox(), item);
    await enqueueDeletion(item);
    await invoke("local_db_delete_playbook", { workspaceId: item.workspace_id ?? "", entityId: item.id });
  } catch (error) {
    setNotice(notStoredText(error), "error");
    return;
  }
  state.resources = state.resources.filter((shown) => shown.id !== id);
  pendingDeletion = { item, replaced };
  setNotice(desktopI18n.t("desktop.deleted", { title: item.title }), "success", {
    action: { label: desktopI18n.t("desktop.undo"), name: "undo-delete" },
    durationMs: DELETE_UNDO_MS,
  });
  setTimeout(() => {
    if (pendingDeletion?.item.id === id) pendingDeletion = null;
    if (state.user) syncAll().catch(() => undefined);
  }, DELETE_UNDO_MS);
}

// Within the window the deletion has not left this device: its record goes,
// and the item and the records it replaced come back as they were.
export async function undoDeletion(): Promise<void> {
  const pending = pendingDeletion;
  if (!pending) return;
  pendingDeletion = null;
  const { item, replaced } = pending;
  try {
    const restored = await inOutboxTurn(async () => {
      const deletion = (await readOutbox()).find(
        (record) => record.entityId === item.id && operationTypeOf(record) === "delete" && record.status === "queued",
      );
      if (!deletion) return false;
      await invoke("local_db_remove_outbox", { id: deletion.id });
      await saveLocalResource(item);
      for (const record of replaced) {
        await invoke("local_db_enqueue_mutation", {
          id: record.id,
          workspaceId: record.workspaceId,
          entity: record.entity,
          entityId: record.entityId,
          type: operationTypeOf(record),
          payloadJson: compactJson(record.payload),
          baseVersion: record.baseVersion,
          requestHash: record.requestHash,
          createdAt: record.createdAt,
        });
      }
      return true;
    });
    if (!restored) {
      setNotice("删除已同步，无法撤销。", "warning");
      return;
    }
  } catch (error) {
    setNotice(notStoredText(error), "error");
    return;
  }
  state.resources = [item, ...state.resources.filter((shown) => shown.id !== item.id)];
  // The records put back go with the next pass.
  setNotice("已撤销删除。", "success");
}
