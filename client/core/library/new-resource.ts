// Saving a new personal item from the create view: stored locally and queued
// first, then synced.
import { randomID } from "../platform/crypto";
import { desktopI18n } from "../i18n";
import { itemLimitExceeded } from "./item-limits";
import { setNotice } from "../notices";
import { isRefused, readOutbox, storeAndQueueChange } from "../sync/outbox";
import { extractPromptMetadata, UNTITLED_PROMPT } from "./prompt-metadata";
import { variableDescriptors, type Resource } from "./resource-record";
import { errorMessage } from "../platform/request-error";
import { personalWorkspaceKey } from "./resource-selection";
import { state } from "../state";
import { syncAll } from "../sync/sync";
import { refusalReason } from "../sync/queue-menu";

const SAVE_FAILED_REASON = "无法写入本机数据库";

export interface NewResourceInput {
  body: string;
  title: string;
  description: string;
  kind: string;
}

export function composeNewResource(input: NewResourceInput, now: string = new Date().toISOString()): Resource | null {
  const body = input.body.trim();
  if (body === "") return null;
  const metadata = extractPromptMetadata(body);
  return {
    id: randomID(),
    workspace_id: personalWorkspaceKey(),
    kind: input.kind === "content_skill" ? "content_skill" : "prompt",
    title: input.title.trim() || metadata.title || UNTITLED_PROMPT,
    description: input.description.trim() || metadata.description,
    body,
    tags: metadata.tags,
    variables: variableDescriptors(metadata.variables),
    sample: false,
    favorite: false,
    source: "personal",
    version: 0,
    etag: "",
    created_at: now,
    updatedAt: now,
    updated_at: now,
  };
}

// What a save tells the user once its pass is over.
export interface SaveTexts {
  synced: string;
  queued: string;
}

// Stores and queues a new personal item, shows it (`show`), then runs a pass
// and says what became of the change: synced only when the pass ended well
// and the item's outbox record is gone, since a pass also ends well when the
// batch failed or the service refused the item. An item over a limit, or one
// the device could not store or queue, is not shown: an error notice names
// the reason.
export async function saveNewItem(resource: Resource, show: () => void, texts: SaveTexts): Promise<void> {
  const exceeded = itemLimitExceeded(resource);
  if (exceeded) {
    setNotice(exceeded, "error");
    return;
  }
  try {
    await storeAndQueueChange(resource, 0);
  } catch (error) {
    setNotice(desktopI18n.t("editor.saveFailed", { reason: desktopI18n.staticText(errorMessage(error, SAVE_FAILED_REASON)) }), "error");
    return;
  }
  state.resources = [resource, ...state.resources];
  show();
  const passed = await syncAll().then(
    () => true,
    () => false,
  );
  const record = await readOutbox().then(
    (records) => records.find((candidate) => candidate.entityId === resource.id) ?? null,
    () => undefined,
  );
  if (passed && record === null) setNotice(texts.synced, "success");
  else if (record && isRefused(record)) {
    setNotice(desktopI18n.t("sync.savedButRefused", { reason: refusalReason(record) }), "warning");
  } else setNotice(texts.queued, "info");
}

// `leaveEditor` is the view's part once the item is safe: clear the draft and
// the form, mark the onboarding done and open the item. A body of blanks does
// nothing; a save that fails keeps the draft.
export async function saveNewPersonalResource(
  input: NewResourceInput,
  leaveEditor: (resource: Resource) => void,
): Promise<void> {
  const resource = composeNewResource(input);
  if (!resource) return;
  await saveNewItem(resource, () => leaveEditor(resource), {
    synced: "已保存并同步到 Personal Space。",
    queued: "已保存到本机同步队列，网络恢复后会自动上传。",
  });
}
