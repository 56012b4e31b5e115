// Which items are where, and the launcher's order and search.
import { PERSONAL_WORKSPACE_PLACEHOLDER } from "../constants";
import type { Resource } from "./resource-record";
import { state } from "../state";

// The personal workspace's id, or its temporary id while the service has not named it.
export function personalWorkspaceKey(): string {
  return state.personalWorkspaceId || PERSONAL_WORKSPACE_PLACEHOLDER;
}

export function isTeamResource(item: Pick<Resource, "source" | "workspace_id">): boolean {
  return item.source === "team" || state.teams.some((team) => team.id === item.workspace_id);
}

// An item of the user's own library, which can be edited, deleted and marked
// as a favourite: not a Team's, and not a built-in sample.
export function isCuratable(item: Resource): boolean {
  return item.sample !== true && !isTeamResource(item);
}

export function personalResources(): Resource[] {
  const personalId = personalWorkspaceKey();
  return state.resources.filter(
    (item) =>
      item.sample === true ||
      !item.workspace_id ||
      item.workspace_id === personalId ||
      item.workspace_id === PERSONAL_WORKSPACE_PLACEHOLDER,
  );
}

export function currentWorkspaceResources(): Resource[] {
  return state.activeTeamId ? state.teamResources : personalResources();
}

export function getResource(id: string): Resource | undefined {
  return state.teamResources.find((item) => item.id === id) ?? state.resources.find((item) => item.id === id);
}

function lastActivity(item: Resource): number {
  const time = Date.parse(item.lastUsedAt || item.updatedAt || "");
  return Number.isNaN(time) ? 0 : time;
}

// Newest use or update first; the sort is stable, so equal times keep their
// order. Each time is read once, not at every comparison.
export function byRecentActivity(items: readonly Resource[]): Resource[] {
  return items
    .map((item) => ({ item, time: lastActivity(item) }))
    .sort((a, b) => b.time - a.time)
    .map(({ item }) => item);
}

// Each item's searched text in lower case, kept beside the item: a change to
// an item replaces the object, so a kept text never goes stale.
const searchTexts = new WeakMap<Resource, { locale: string; text: string }>();

function searchText(item: Resource): string {
  const kept = searchTexts.get(item);
  if (kept?.locale === state.uiLocale) return kept.text;
  const text = [item.title, item.description ?? "", item.body, ...(item.tags ?? [])]
    .join(" ")
    .toLocaleLowerCase(state.uiLocale);
  searchTexts.set(item, { locale: state.uiLocale, text });
  return text;
}

// The launcher filters on every keystroke, so the sorted workspace and the
// results of the queries typed since are kept until the items, the
// workspace or the locale change (state replaces these arrays, never edits
// them): a longer query filters the results of a query it contains, and
// deleting characters finds the earlier results again.
const KEPT_QUERIES = 64;
interface WorkspaceSearch {
  key: readonly unknown[];
  sorted: readonly Resource[];
  results: Map<string, readonly Resource[]>;
}
let search: WorkspaceSearch | null = null;

function searchKey(): readonly unknown[] {
  return [state.resources, state.teamResources, state.activeTeamId, state.personalWorkspaceId, state.uiLocale];
}

function isCurrent(kept: WorkspaceSearch): boolean {
  return searchKey().every((part, index) => part === kept.key[index]);
}

function workspaceSearch(): WorkspaceSearch {
  if (!search || !isCurrent(search)) {
    search = { key: searchKey(), sorted: byRecentActivity(currentWorkspaceResources()), results: new Map() };
  }
  return search;
}

// Lower-casing the texts of thousands of items takes a noticeable moment,
// which would otherwise fall on the launcher's first keystroke. While the
// launcher waits for that keystroke, the texts are prepared a slice at a
// time, each slice short enough not to delay a key; a change of the items
// ends the preparation (the next launcher prepares the new ones).
const PREPARED_PER_SLICE = 250;
let prepared: WorkspaceSearch | null = null;

export function prepareSearchTexts(): void {
  const current = workspaceSearch();
  if (prepared === current) return;
  prepared = current;
  let next = 0;
  const slice = () => {
    if (!isCurrent(current)) return;
    const end = Math.min(next + PREPARED_PER_SLICE, current.sorted.length);
    for (; next < end; next += 1) searchText(current.sorted[next]!);
    if (next < current.sorted.length) setTimeout(slice, 0);
  };
  setTimeout(slice, 0);
}

// The launcher's search text. The launcher redraws its results itself, with
// no render pass, so that the search field is never replaced while typed in.
export function setSearchQuery(query: string): void {
  state.query = query;
}

export function filteredResources(): readonly Resource[] {
  const { sorted, results } = workspaceSearch();
  const query = state.query.trim().toLocaleLowerCase(state.uiLocale);
  if (query === "") return sorted;
  const kept = results.get(query);
  if (kept) return kept;
  let pool = sorted;
  for (const [shorter, found] of results) {
    if (query.includes(shorter) && found.length < pool.length) pool = found;
  }
  // Every match counts alike, so favourites come first, each part in the
  // order of recent activity; a pool already has them first.
  const matches = pool.filter((item) => searchText(item).includes(query));
  const found = [...matches.filter((item) => item.favorite === true), ...matches.filter((item) => item.favorite !== true)];
  if (results.size >= KEPT_QUERIES) results.clear();
  results.set(query, found);
  return found;
}
