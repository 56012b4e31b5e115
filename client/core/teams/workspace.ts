// Reading Teams from the service: the Team list, and the open Team's members,
// items, invitations, installations and audit trail. Teams are online only:
// nothing read here enters the local cache.
import { apiRequest } from "../platform/api";
import { desktopI18n } from "../i18n";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { isRecord, isUsableResource } from "../library/resource-record";
import { isDeviceBoundAccount, state, type ServiceRecord, type TeamSummary } from "../state";
import { setSyncPassHooks } from "../sync/sync";
import { pruneRevokedTeamCache, removeWorkspaceFromDevice, TEAM_ACCESS_LOST } from "./access";
import {
  decodeTeamAuditEntry,
  decodeTeamInstallation,
  decodeTeamInvitation,
  decodeTeamMember,
  decodeTeamSummary,
} from "./records";
import { canManageTeam, normalizeTeamResource, resetActiveTeamState } from "./active-team";

const NETWORK_FALLBACK = "请检查网络后重试。";
// The last failure to read the list as shown, so that a later success clears
// it and leaves other errors shown.
let listErrorShown = "";

export interface RefreshTeamsOptions {
  // Reload the open Team as well.
  refreshActive?: boolean;
  renderWhenDone?: boolean;
  // Pass a failure on instead of keeping the list as it was.
  raiseOnError?: boolean;
}

export async function refreshTeams({
  refreshActive = false,
  renderWhenDone = true,
  raiseOnError = false,
}: RefreshTeamsOptions = {}): Promise<TeamSummary[]> {
  try {
    if (!state.user || isDeviceBoundAccount(state.user)) {
      state.teams = [];
      resetActiveTeamState();
      return state.teams;
    }
    state.teams = itemsOf(await apiRequest("/teams")).flatMap((record) => decodeTeamSummary(record) ?? []);
    // An earlier failure to read the list is over; other errors stay shown.
    if (state.teamError === listErrorShown) state.teamError = "";
    const lost = state.activeTeamId;
    if (lost && !state.teams.some((team) => team.id === lost)) {
      resetActiveTeamState();
      state.teamError = TEAM_ACCESS_LOST;
      // Its data leaves the device as after any other loss of access.
      await removeWorkspaceFromDevice(lost);
    }
    if (refreshActive && state.activeTeamId) await loadTeamWorkspace(state.activeTeamId, { renderWhenDone: false });
    return state.teams;
  } catch (error) {
    listErrorShown = desktopI18n.t("team.listFailed", { reason: errorMessage(error, NETWORK_FALLBACK) });
    state.teamError = listErrorShown;
    if (raiseOnError) throw error;
    return state.teams;
  } finally {
    if (renderWhenDone) render();
  }
}

// The `items` of an answer; an answer without a list gives an empty one.
export function itemsOf(answer: Record<string, unknown>): ServiceRecord[] {
  return Array.isArray(answer.items) ? answer.items.filter(isRecord) : [];
}

async function listItems(path: string): Promise<ServiceRecord[]> {
  return itemsOf(await apiRequest(path));
}

// The most recent load; answers of any other are stale.
let latestLoad: object | null = null;

export async function loadTeamWorkspace(
  teamId: string = state.activeTeamId,
  { renderWhenDone = true }: { renderWhenDone?: boolean } = {},
): Promise<void> {
  const team = state.teams.find((listed) => listed.id === teamId);
  if (!team) return;
  const load = {};
  latestLoad = load;
  // A load overtaken by a newer one, or whose Team is no longer open, changes
  // nothing: a slow answer cannot overwrite what the user now looks at.
  const current = () => latestLoad === load && state.activeTeamId === teamId;
  // `teamBusy` belongs to the user's operation: a load started by an event or
  // a sync pass neither blocks a click nor ends the operation's exclusion.
  state.teamError = "";
  if (renderWhenDone) render();

  const workspaceQuery = (extra: Record<string, string>) =>
    new URLSearchParams({ workspace_id: teamId, ...extra }).toString();
  const teamPath = `/teams/${encodeURIComponent(teamId)}`;
  try {
    const [members, items, invitations, installations, audit] = await Promise.all([
      listItems(`${teamPath}/members`),
      listItems(`/playbooks?${workspaceQuery({ include_drafts: "false" })}`),
      // Only managers may read invitations; nobody else asks.
      canManageTeam(team) ? listItems(`${teamPath}/invitations`) : Promise.resolve([]),
      listItems("/installations"),
      listItems(`/audit?${workspaceQuery({ limit: "100" })}`),
    ]);
    if (!current()) return;
    state.teamMembers = members.map(decodeTeamMember);
    state.teamResources = items.filter(isUsableResource).map((item) => normalizeTeamResource(item, teamId));
    state.teamInvitations = invitations.map(decodeTeamInvitation);
    state.teamInstallations = installations.map(decodeTeamInstallation);
    state.teamAudit = audit.map(decodeTeamAuditEntry);
  } catch (error) {
    if (!current()) return;
    state.teamMembers = [];
    state.teamResources = [];
    state.teamError = desktopI18n.t("team.contentFailed", { reason: errorMessage(error, NETWORK_FALLBACK) });
  } finally {
    if (latestLoad === load) latestLoad = null;
    if (renderWhenDone) render();
  }
}

// Opens a listed Team in the Teams view with nothing of an earlier visit shown.
export async function activateTeam(teamId: string): Promise<void> {
  if (!state.teams.some((team) => team.id === teamId)) return;
  state.activeTeamId = teamId;
  state.selectedId = null;
  state.query = "";
  state.teamInvitation = null;
  state.teamReleases = {};
  state.teamArtifacts = {};
  state.teamComposerOpen = false;
  state.teamEditingId = "";
  state.teamTab = "content";
  state.view = "teams";
  await loadTeamWorkspace(teamId);
}

// Each sync pass ends by refreshing the Teams (the open one too) and by
// dropping cached workspaces the service no longer lists.
setSyncPassHooks({
  refreshTeams: async (workspaces) => {
    await refreshTeams({ refreshActive: true, renderWhenDone: false });
    await pruneRevokedTeamCache(workspaces);
  },
});
