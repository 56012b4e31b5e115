// Marking a personal item as a favourite: stored at once and queued as a flag
// of its own, which makes no version and never conflicts.
import { setNotice } from "../notices";
import { render } from "../render";
import { state } from "../state";
import { enqueueFavorite } from "../sync/outbox";
import { syncAll } from "../sync/sync";
import type { Resource } from "./resource-record";
import { notStoredText, saveLocalResource } from "./resources";
import { getResource, isCuratable } from "./resource-selection";

export async function toggleFavorite(id: string): Promise<void> {
  const item = getResource(id);
  if (!item || !isCuratable(item)) return;
  const updated: Resource = { ...item, favorite: item.favorite !== true };
  try {
    await saveLocalResource(updated);
    await enqueueFavorite(updated);
  } catch (error) {
    setNotice(notStoredText(error), "error");
    return;
  }
  state.resources = state.resources.map((shown) => (shown.id === id ? updated : shown));
  render();
  syncAll().catch(() => undefined);
}
