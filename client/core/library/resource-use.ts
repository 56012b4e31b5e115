// Recording the use of an item (a copy, or an insertion reported done). The
// time of last use and the values used stay on this device; the service
// never sees them.
import type { VariableValues } from "./handover";
import { rememberUsedValues } from "./remembered-values";
import type { Resource } from "./resource-record";
import { saveLocalResource } from "./resources";
import { state } from "../state";

// `values`: what the user filled into the item's variables, if anything.
export function recordResourceUse(id: string, team: boolean, values?: VariableValues): void {
  rememberUsedValues(id, values);
  const lastUsedAt = new Date().toISOString();
  const mark = (item: Resource) => (item.id === id ? { ...item, lastUsedAt } : item);
  if (team) {
    // Team items are online only: memory is their only place.
    state.teamResources = state.teamResources.map(mark);
    return;
  }
  state.resources = state.resources.map(mark);
  // Only the used item is written back: rewriting every item from memory
  // could put back an older copy of one that a sync pass has just renewed.
  const used = state.resources.find((item) => item.id === id);
  saveLocalResource(used).catch(() => undefined);
}

export function recordInsertedResource(): void {
  const pending = state.pendingInsertResource;
  if (pending) recordResourceUse(pending.id, pending.team, pending.values);
}
