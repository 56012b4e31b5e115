// Saving a new personal item from the create view: stored locally and queued
// first, then synced.
import { randomID } from "../platform/crypto";
import { desktopI18n } from "../i18n";
import { itemLimitExceeded } from "./item-limits";
import { setNotice } from "../notices";
import { isRefused, operationTypeOf, readOutbox, storeAndQueueChange } from "../sync/outbox";
import { extractPromptMetadata, UNTITLED_PROMPT } from "./prompt-metadata";
import { variableDescriptors, type Resource } from "./resource-record";
import { notStoredText } from "./resources";
import { personalWorkspaceKey } from "./resource-selection";
import { state } from "../state";
import { syncAll } from "../sync/sync";
import { settledAsConflict } from "../sync/outbox-drain";
import { refusalReason } from "../sync/queue-menu";

export interface NewResourceInput {
  body: string;
  title: string;
  description: string;
  kind: string;
}

// The editor's fields as an item's content: the name, description and kind
// the user left empty are taken from the body. Null for a body of blanks.
function editorContent(input: NewResourceInput): Pick<Resource, "kind" | "title" | "description" | "body" | "tags" | "variables"> | null {
  const body = input.body.trim();
  if (body === "") return null;
  const metadata = extractPromptMetadata(body);
  return {
    kind: input.kind === "content_skill" ? "content_skill" : "prompt",
    title: input.title.trim() || metadata.title || UNTITLED_PROMPT,
    description: input.description.trim() || metadata.description,
    body,
    tags: metadata.tags,
    variables: variableDescriptors(metadata.variables),
  };
}

export function composeNewResource(input: NewResourceInput, now: string = new Date().toISOString()): Resource | null {
  const content = editorContent(input);
  if (!content) return null;
  return {
    id: randomID(),
    workspace_id: personalWorkspaceKey(),
    ...content,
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

// The item with the editor's content; its tags stay as they are.
export function composeEditedResource(item: Resource, input: NewResourceInput, now: string = new Date().toISOString()): Resource | null {
  const content = editorContent(input);
  if (!content) return null;
  return { ...item, ...content, tags: item.tags, updatedAt: now, updated_at: now };
}

// What a save tells the user once its pass is over.
export interface SaveTexts {
  synced: string;
  queued: string;
}

// Stores and queues a personal item (a new one from version 0, an edit on top
// of `baseVersion`), shows it (`show`) first in the list, then runs a pass
// and says what became of the change: synced only when the pass ended well
// and the item's outbox record is gone, since a pass also ends well when the
// batch failed or the service refused the item. An item over a limit, or one
// the device could not store or queue, is not shown: an error notice names
// the reason.
export async function saveItem(resource: Resource, show: () => void, texts: SaveTexts, baseVersion = 0): Promise<void> {
  const exceeded = itemLimitExceeded(resource);
  if (exceeded) {
    setNotice(exceeded, "error");
    return;
  }
  try {
    await storeAndQueueChange(resource, baseVersion);
  } catch (error) {
    setNotice(notStoredText(error), "error");
    return;
  }
  state.resources = [resource, ...state.resources.filter((shown) => shown.id !== resource.id)];
  show();
  const passed = await syncAll().then(
    () => true,
    () => false,
  );
  const record = await readOutbox().then(
    (records) =>
      records.find((candidate) => candidate.entityId === resource.id && operationTypeOf(candidate) === "upsert") ?? null,
    () => undefined,
  );
  // A change the service refused as stale has its own notice from the pass.
  if (settledAsConflict(resource.id)) return;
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
  await saveItem(resource, () => leaveEditor(resource), {
    synced: "已保存并同步到 Personal Space。",
    queued: "已保存到本机同步队列，网络恢复后会自动上传。",
  });
}
