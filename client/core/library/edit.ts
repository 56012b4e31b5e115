// Saving an edit of a personal item: stored and queued on top of the version
// the edit started from, then synced; a version conflict keeps the user's
// text as a conflict copy. An item gone from this device meanwhile (deleted
// on another one) is saved as a new item, so the text is never lost.
import { state } from "../state";
import { composeEditedResource, composeNewResource, saveItem, type NewResourceInput } from "./new-resource";
import type { Resource } from "./resource-record";
import { getResource } from "./resource-selection";

export async function saveEditedResource(input: NewResourceInput, leaveEditor: (resource: Resource) => void): Promise<void> {
  const editing = state.editing;
  if (!editing) return;
  const item = getResource(editing.id);
  if (!item) {
    const resource = composeNewResource(input);
    if (!resource) return;
    await saveItem(resource, () => leaveEditor(resource), {
      synced: "原内容已被删除，修改已另存为新内容并同步。",
      queued: "原内容已被删除，修改已另存为新内容，网络恢复后会自动上传。",
    });
    return;
  }
  const edited = composeEditedResource(item, input);
  if (!edited) return;
  await saveItem(
    edited,
    () => leaveEditor(edited),
    { synced: "修改已保存并同步。", queued: "修改已保存到本机同步队列，网络恢复后会自动上传。" },
    editing.baseVersion,
  );
}
