// The Team state as the views read it: the open Team and what the user may do
// in it, Team items as the client holds them, the open Team's tab and
// composer, and the resets.
import { DEFAULT_API_BASE_URL } from "../constants";
import { render } from "../render";
import type { Resource } from "../library/resource-record";
import { state, type TeamMember, type TeamSummary, type TeamTab } from "../state";

// None when no Team is open or the open one is no longer listed.
export function openTeam(): TeamSummary | undefined {
  return state.activeTeamId ? state.teams.find((team) => team.id === state.activeTeamId) : undefined;
}

export function canManageTeam(team: TeamSummary | undefined = openTeam()): boolean {
  return team?.role === "owner" || team?.role === "admin";
}

export function isTeamPendingDeletion(team: TeamSummary | undefined = openTeam()): boolean {
  return team !== undefined && team.delete_after !== "";
}

// Whether the user may change or remove this member of the open Team: the
// service lets managers act only on lower roles, and never on themselves.
export function canManageMember(member: TeamMember, team: TeamSummary | undefined = openTeam()): boolean {
  if (!team || !canManageTeam(team)) return false;
  if (member.role === "owner" || member.user_id === state.user?.id) return false;
  return team.role === "owner" || member.role !== "admin";
}

// The service's web join page for a one-time invitation token; empty for a blank token.
export function teamInvitationURL(token: string): string {
  const trimmed = token.trim();
  if (trimmed === "") return "";
  return `${DEFAULT_API_BASE_URL}/#/join?${new URLSearchParams({ invite: trimmed }).toString()}`;
}

export function teamArtifactKey(releaseId: string, target: string): string {
  return `${releaseId}:${target}`;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function normalizeTeamResource(item: Resource, teamId: string): Resource {
  return {
    ...item,
    workspace_id: nonEmptyText(item.workspace_id) ?? teamId,
    source: "team",
    updatedAt: nonEmptyText(item.updatedAt) ?? nonEmptyText(item.updated_at),
    createdAt: nonEmptyText(item.createdAt) ?? nonEmptyText(item.created_at),
  };
}

// The open Team's form for a new item, or for a new version of the item
// `editingId`, on the content tab. False when no Team is open.
export function openTeamComposer(editingId: string): boolean {
  if (!state.activeTeamId) return false;
  state.teamComposerOpen = true;
  state.teamEditingId = editingId;
  state.teamTab = "content";
  render();
  return true;
}

export function closeTeamComposer(): void {
  state.teamComposerOpen = false;
  state.teamEditingId = "";
  render();
}

export function showTeamTab(tab: TeamTab): void {
  state.teamTab = tab;
  render();
}

// Back to the personal workspace: nothing of the open Team stays. An operation
// under way keeps `teamBusy` until it ends.
export function resetActiveTeamState(): void {
  state.activeTeamId = "";
  state.teamMembers = [];
  state.teamResources = [];
  state.teamInvitations = [];
  state.teamInstallations = [];
  state.teamAudit = [];
  state.teamReleases = {};
  state.teamArtifacts = {};
  state.teamInvitation = null;
  state.teamError = "";
  state.teamComposerOpen = false;
  state.teamEditingId = "";
  state.teamTab = "content";
}

// At sign-out: the Team list and a share waiting for confirmation go too.
export function resetTeamState(): void {
  resetActiveTeamState();
  state.teams = [];
  state.pendingSensitiveShare = null;
}
