// Which items are where, and the launcher's order and search.
import { PERSONAL_WORKSPACE_PLACEHOLDER } from "../constants";
import type { Resource } from "./resource-record";
import { state } from "../state";
import { searchEntry } from "../search/match";
import { parseQuery, withoutFilter, type SearchQuery } from "../search/query";
import { render } from "../render";
import { rankItems, searchSpace, type SearchSpace } from "../search/rank";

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

// The launcher searches on every keystroke, so the sorted workspace and the
// results of the queries typed since are kept until the items, the
// workspace or the locale change (state replaces these arrays, never edits
// them): a query that asks for more than a kept one searches only that
// one's results, and deleting characters finds the earlier results again.
const KEPT_QUERIES = 64;
interface KeptQuery {
  query: SearchQuery;
  results: readonly Resource[];
  // The positions in `sorted` of the items that matched every word exactly.
  exactMatches: Int32Array;
}
interface WorkspaceSearch {
  key: readonly unknown[];
  sorted: readonly Resource[];
  // Made at the first search, from what was prepared for each item.
  space: SearchSpace | null;
  queries: Map<string, KeptQuery>;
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
    search = { key: searchKey(), sorted: byRecentActivity(currentWorkspaceResources()), space: null, queries: new Map() };
  }
  return search;
}

// Preparing the items for search (lower-case texts, pinyin initials, body
// pairs) takes a noticeable moment with thousands of items, which would
// otherwise fall on the launcher's first keystroke. After each render pass
// the items not yet prepared are prepared in idle moments, a slice at a
// time, each slice short enough not to delay a key; a change of the items
// ends the preparation and the next pass starts it for the new ones. An
// item that did not change keeps what was prepared for it.
const PREPARED_PER_SLICE = 500;
let prepared: WorkspaceSearch | null = null;
let scheduled = false;

export function prepareSearch(): void {
  if (scheduled) return;
  scheduled = true;
  setTimeout(() => {
    scheduled = false;
    const current = workspaceSearch();
    if (prepared === current) return;
    prepared = current;
    let next = 0;
    const slice = () => {
      if (!isCurrent(current)) return;
      const end = Math.min(next + PREPARED_PER_SLICE, current.sorted.length);
      for (; next < end; next += 1) searchEntry(current.sorted[next]!);
      if (next < current.sorted.length) setTimeout(slice, 0);
    };
    slice();
  }, 0);
}

// The launcher's search text. The launcher redraws its results itself, with
// no render pass, so that the search field is never replaced while typed in.
export function setSearchQuery(query: string): void {
  state.query = query;
}

// A filter chip's ×: the search text without that filter.
export function removeSearchFilter(token: string): void {
  state.query = withoutFilter(state.query, token);
  render();
}

export function currentSearchQuery(): SearchQuery {
  return parseQuery(state.query);
}

function queryKey(query: SearchQuery): string {
  return JSON.stringify([query.terms, query.tags, query.kind]);
}

// A kept query whose exact matches include every exact match of `query`:
// each of its filters and words is met by one of `query`'s that starts with
// it. A one-character word is looked for in fewer fields than a longer one,
// so only the same word covers it.
function covers(kept: SearchQuery, query: SearchQuery): boolean {
  const extends_ = (shorter: string, longer: string) =>
    shorter.length === 1 ? longer === shorter : longer.startsWith(shorter);
  return (
    (kept.kind === null || kept.kind === query.kind) &&
    kept.tags.every((tag) => query.tags.some((wanted) => wanted.startsWith(tag))) &&
    kept.terms.every((term) => query.terms.some((word) => extends_(term, word)))
  );
}

export function filteredResources(): readonly Resource[] {
  const search = workspaceSearch();
  const { sorted, queries } = search;
  const query = currentSearchQuery();
  if (query.terms.length === 0 && query.tags.length === 0 && query.kind === null) return sorted;
  const key = queryKey(query);
  const kept = queries.get(key);
  if (kept) return kept.results;
  let pool: Int32Array | null = null;
  for (const shorter of queries.values()) {
    if (shorter.exactMatches.length < (pool?.length ?? sorted.length) && covers(shorter.query, query)) pool = shorter.exactMatches;
  }
  search.space ??= searchSpace(sorted);
  const { ranked, exactMatches } = rankItems(search.space, pool, query);
  if (queries.size >= KEPT_QUERIES) queries.clear();
  queries.set(key, { query, results: ranked, exactMatches });
  return ranked;
}
