// The personal items' local cache in the host's database, the only local
// store of items.
import { apiRequest } from "../platform/api";
import { LEGACY_SAMPLE_IDS } from "../constants";
import { invoke } from "../platform/host";
import { errorMessage, RequestError } from "../platform/request-error";
import { desktopI18n } from "../i18n";
import { isUsableResource, type Resource } from "./resource-record";
import { SAMPLE_RESOURCES } from "./samples";
import { itemRefusal, noteSkippedItems } from "../sync/skipped-items";
import { state } from "../state";

function textOrUndefined(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

// Replaces the personal items from the local cache; samples held only in
// memory go with it. A cache that does not parse is the caller's failure.
export async function loadLocalResources(): Promise<void> {
  const text = await invoke<string | null>("local_db_list_playbooks");
  const parsed: unknown = text ? JSON.parse(text) : [];
  const records = Array.isArray(parsed) ? parsed : [];
  // The parsed records belong to this list alone, so they are shown as they
  // are: copying each (10,000 in a large library) took longer than the parse.
  state.resources = records
    .filter(isUsableResource)
    .filter((item) => !LEGACY_SAMPLE_IDS.includes(item.id))
    .map(withShownDates);
}

function shownResource(item: Resource): Resource {
  return withShownDates({ ...item });
}

function withShownDates(item: Resource): Resource {
  item.updatedAt = textOrUndefined(item.updatedAt) ?? textOrUndefined(item.updated_at);
  item.createdAt = textOrUndefined(item.createdAt) ?? textOrUndefined(item.created_at);
  return item;
}

// Stores an item as the service has it. The copy in memory follows at once,
// without waiting for the pass to reload the cache: a change made meanwhile
// must build on this version, not on the one before. An item the host
// refuses to store is left out and noted for the pass's report, so that one
// such item cannot stop every pass; any other failure throws.
export async function storeServiceItem(item: Record<string, unknown>): Promise<void> {
  try {
    await invoke("local_db_upsert_playbook", { playbookJson: JSON.stringify(item) });
  } catch (error) {
    const refusal = itemRefusal(error);
    if (refusal === null) throw error;
    noteSkippedItems(textOrUndefined(item.workspace_id) ?? "", [
      { id: textOrUndefined(item.id) ?? "", title: textOrUndefined(item.title) ?? "", error: refusal },
    ]);
    return;
  }
  if (!isUsableResource(item)) return;
  state.resources = state.resources.map((shown) => (shown.id === item.id ? shownResource(item) : shown));
}

// What a notice says of a change this device could not store.
export function notStoredText(error: unknown): string {
  return desktopI18n.t("editor.saveFailed", { reason: desktopI18n.staticText(errorMessage(error, "无法写入本机数据库")) });
}

export async function saveLocalResource(resource: Resource | null | undefined): Promise<void> {
  if (!resource || resource.sample) return;
  await invoke("local_db_upsert_playbook", { playbookJson: JSON.stringify(resource) });
}

// Writes every personal item back without waiting; failures are not reported.
export function persistResources(): void {
  for (const resource of state.resources) {
    saveLocalResource(resource).catch(() => undefined);
  }
}

export function seedSamples(): void {
  const sampleById = new Map(SAMPLE_RESOURCES.map((sample) => [sample.id, sample]));
  let changed = false;
  const resources = state.resources.map((item) => {
    const sample = sampleById.get(item.id);
    if (!sample) return item;
    changed = true;
    return structuredClone(sample);
  });
  const missing = SAMPLE_RESOURCES.filter((sample) => !resources.some((item) => item.id === sample.id));
  if (missing.length > 0) changed = true;
  state.resources = [...missing.map((sample) => structuredClone(sample)), ...resources];
  if (changed) persistResources();
}

// Fetches one item from the service into the cache. An item the service no
// longer has was deleted after the change that named it; its cached copy
// goes, so that one deletion cannot stop every later sync pass.
export async function refreshCachedItem(workspaceId: string, entityId: string): Promise<void> {
  let item: Record<string, unknown>;
  try {
    item = await apiRequest(`/playbooks/${encodeURIComponent(entityId)}`);
  } catch (error) {
    if (error instanceof RequestError && error.status === 404) {
      await invoke("local_db_delete_playbook", { workspaceId, entityId });
      return;
    }
    throw error;
  }
  await storeServiceItem(item);
}
