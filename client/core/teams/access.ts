// Lost access to a Team: whichever way it is learnt (a live event, a Team
// list without the open Team, a sync status without a cached workspace), the
// workspace's data leaves this device.
import { PERSONAL_WORKSPACE_PLACEHOLDER } from "../constants";
import { invoke } from "../platform/host";
import { setNotice } from "../notices";
import { state } from "../state";
import type { SyncWorkspace } from "../sync/sync";
import { resetActiveTeamState } from "./active-team";

export const TEAM_ACCESS_LOST = "你已不再拥有该 Team 的访问权限。";
const WORKSPACE_REVOKED_NOTICE = "你已被移出一个 Team，该团队内容已从此设备移除。";

// Empties the workspace in the local cache and drops its items from memory.
// A cache that cannot be emptied now is found again by the next sync pass,
// whose pruning sees the items once they are loaded back.
export async function removeWorkspaceFromDevice(workspaceId: string): Promise<void> {
  try {
    await invoke("local_db_replace_workspace", { workspaceId, itemsJson: "[]", cursor: 0, snapshotToken: "" });
  } catch {
    // Left to the next sync pass.
  }
  state.resources = state.resources.filter((item) => item.workspace_id !== workspaceId);
}

// The live event `workspace_revoked`.
export async function handleWorkspaceRevoked(workspaceId: string): Promise<void> {
  await removeWorkspaceFromDevice(workspaceId);
  state.teams = state.teams.filter((team) => team.id !== workspaceId);
  if (state.activeTeamId === workspaceId) {
    resetActiveTeamState();
    state.view = "teams";
  }
  setNotice(WORKSPACE_REVOKED_NOTICE, "warning");
}

// End of a sync pass: cached items of a workspace that the status no longer
// lists as one of the user's Teams are stale.
export async function pruneRevokedTeamCache(workspaces: readonly SyncWorkspace[]): Promise<void> {
  const allowed = new Set(workspaces.filter((workspace) => workspace.kind === "team").map((w) => w.workspace_id));
  const kept = new Set(["", PERSONAL_WORKSPACE_PLACEHOLDER, state.personalWorkspaceId]);
  const stale = new Set(
    state.resources
      .map((item) => item.workspace_id ?? "")
      .filter((workspaceId) => !kept.has(workspaceId) && !allowed.has(workspaceId)),
  );
  for (const workspaceId of stale) {
    await removeWorkspaceFromDevice(workspaceId);
    if (state.activeTeamId === workspaceId) resetActiveTeamState();
  }
}
