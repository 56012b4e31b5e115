// Sharing a personal item into a Team. Text that looks sensitive is shared
// only after the user has confirmed it.
import { apiRequest } from "../platform/api";
import { setNotice } from "../notices";
import { RequestError } from "../platform/request-error";
import { getResource, isTeamResource } from "../library/resource-selection";
import { state } from "../state";
import { withTeamBusy } from "./operations";
import { loadTeamWorkspace } from "./workspace";

export const SENSITIVE_REVIEW_REQUIRED = "SENSITIVE_REVIEW_REQUIRED";

export async function shareResourceToTeam(itemId: string, teamId: string, confirmSensitive = false): Promise<void> {
  const item = getResource(itemId);
  if (!item || isTeamResource(item) || !state.teams.some((team) => team.id === teamId)) return;
  await withTeamBusy(async () => {
    let answer: Record<string, unknown>;
    try {
      answer = await apiRequest(`/playbooks/${encodeURIComponent(itemId)}/copy-to-team`, {
        method: "POST",
        body: JSON.stringify({ team_id: teamId, confirm_sensitive: confirmSensitive }),
      });
    } catch (error) {
      // Not a failure: the view asks for confirmation and shares again with it.
      if (!confirmSensitive && error instanceof RequestError && error.code === SENSITIVE_REVIEW_REQUIRED) {
        state.pendingSensitiveShare = { resourceId: itemId, teamId };
        setNotice("检测到可能的敏感内容，请确认后再共享。", "warning");
        return;
      }
      throw error;
    }
    state.pendingSensitiveShare = null;
    if (teamId === state.activeTeamId) await loadTeamWorkspace(teamId, { renderWhenDone: false });
    setNotice(answer.type === "published" ? "已共享并发布到 Team，成员现在可以同步使用。" : "内容已共享到 Team。", "success");
  });
}
