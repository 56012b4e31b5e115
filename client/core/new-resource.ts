// Saving a new personal item from the create view: stored locally and queued
// first, then synced.
import { randomID } from "./crypto";
import { setNotice } from "./notices";
import { storeAndQueueChange } from "./outbox";
import { extractPromptMetadata, UNTITLED_PROMPT } from "./prompt-metadata";
import { variableDescriptors, type Resource } from "./resource-record";
import { personalWorkspaceKey } from "./resource-selection";
import { state } from "./state";
import { syncAll } from "./sync";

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

// `leaveEditor` is the view's part once the item is safe: clear the draft and
// the form, mark the onboarding done and open the item. A body of blanks, or
// a failure to store or queue, ends the save silently with the draft kept.
export async function saveNewPersonalResource(
  input: NewResourceInput,
  leaveEditor: (resource: Resource) => void,
): Promise<void> {
  const resource = composeNewResource(input);
  if (!resource) return;
  try {
    await storeAndQueueChange(resource, 0);
  } catch {
    return;
  }
  state.resources = [resource, ...state.resources];
  leaveEditor(resource);
  try {
    await syncAll();
    setNotice("已保存并同步到 Personal Space。", "success");
  } catch {
    setNotice("已保存到本机同步队列，网络恢复后会自动上传。", "info");
  }
}
