// A Team item is read again from the service before its text is copied or
// inserted, so that a member who lost access cannot use a stale copy.
import { apiRequest } from "../platform/api";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { errorMessage } from "../platform/request-error";
import { isUsableResource, type Resource } from "../library/resource-record";
import { state } from "../state";
import { normalizeTeamResource } from "./active-team";

const USE_FALLBACK = "请确认网络和 Team 权限。";

function abandonUse(reason: string): null {
  setNotice(desktopI18n.t("team.useFailed", { reason }), "error");
  return null;
}

// The item as the service has it now, in place of the held copy; none, after
// an error notice, when it cannot be read.
export async function freshTeamResource(item: Resource): Promise<Resource | null> {
  let answer: Record<string, unknown>;
  try {
    answer = await apiRequest(`/playbooks/${encodeURIComponent(item.id)}`);
  } catch (error) {
    return abandonUse(errorMessage(error, USE_FALLBACK));
  }
  if (!isUsableResource(answer)) return abandonUse(USE_FALLBACK);
  const fresh = normalizeTeamResource(answer, item.workspace_id || state.activeTeamId);
  state.teamResources = state.teamResources.map((held) => (held.id === item.id ? fresh : held));
  return fresh;
}
