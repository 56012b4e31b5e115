// Which items are where, and the launcher's order and search.
import { PERSONAL_WORKSPACE_PLACEHOLDER } from "./constants";
import type { Resource } from "./resource-record";
import { state } from "./state";

// The personal workspace's id, or its temporary id while the service has not named it.
export function personalWorkspaceKey(): string {
  return state.personalWorkspaceId || PERSONAL_WORKSPACE_PLACEHOLDER;
}

export function isTeamResource(item: Pick<Resource, "source" | "workspace_id">): boolean {
  return item.source === "team" || state.teams.some((team) => team.id === item.workspace_id);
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

// Newest use or update first; the sort is stable, so equal times keep their order.
export function byRecentActivity(items: readonly Resource[]): Resource[] {
  return [...items].sort((a, b) => lastActivity(b) - lastActivity(a));
}

export function filteredResources(): Resource[] {
  const query = state.query.trim().toLocaleLowerCase(state.uiLocale);
  const sorted = byRecentActivity(currentWorkspaceResources());
  if (query === "") return sorted;
  return sorted.filter((item) =>
    [item.title, item.description ?? "", item.body, ...(item.tags ?? [])]
      .join(" ")
      .toLocaleLowerCase(state.uiLocale)
      .includes(query),
  );
}
