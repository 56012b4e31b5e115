// Duplicating a personal item: the create editor opens on a copy, which is
// saved as a new item.
import { confirmWithUser } from "../confirmation";
import { openCreate } from "../navigation";
import { state } from "../state";
import { hasCreateDraftContent } from "./create-draft";
import { writeCreateDraft } from "./create-draft-storage";
import { getResource, isCuratable } from "./resource-selection";

// Answers whether the editor opened. An unfinished new item is replaced only
// once the user agrees.
export function duplicateResource(id: string): boolean {
  const item = getResource(id);
  if (!item || !isCuratable(item)) return false;
  if (hasCreateDraftContent(state.createDraft) && !confirmWithUser("正在写的新内容会被这份副本替换。继续吗？")) return false;
  writeCreateDraft({
    body: item.body,
    title: `${item.title} 副本`,
    description: item.description ?? "",
    kind: item.kind,
    titleEdited: true,
    descriptionEdited: true,
    kindEdited: true,
  });
  openCreate(item.kind);
  return true;
}
