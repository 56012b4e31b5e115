// The session start: the stored session is renewed with the service, or,
// when that fails for any reason but a refusal of the credential (no answer,
// a server error, a host failure), the cached account starts offline. Only a
// refusal removes the stored credential: a revoked credential is never
// mistaken for being offline, and a passing outage never signs the user out.
import { apiRequest } from "../platform/api";
import { KEYCHAIN_ACCOUNT } from "../constants";
import { loadCreateDraft } from "../library/create-draft-storage";
import { getDesktopDeviceKey } from "./device-key";
import { hostBridge, invoke } from "../platform/host";
import { loadCachedDesktopLocale } from "../settings/locale";
import { setStickyNotice } from "../notices";
import { landingView, loadHomeQuickUsePreference, loadPersonalWorkspaceId } from "../settings/preferences";
import { render } from "../render";
import { RequestError } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { loadLocalResources } from "../library/resources";
import { loadRememberedValues } from "../library/remembered-values";
import { clearSession, deleteSessionCredential, openAccountScope, syncSignedInSession } from "./session";
import { oweSessionRenewal, refreshDesktopSession } from "./refresh";
import { state, type UserRecord } from "../state";
import { scheduleSyncRetry } from "../sync/sync";

export const OFFLINE_START_NOTICE = "暂时离线，已显示本机缓存；网络恢复后会自动同步。";

// The service's answers that say the credential itself is no longer good.
const CREDENTIAL_REFUSALS: ReadonlySet<string> = new Set([
  "INVALID_TOKEN",
  "SESSION_REVOKED",
  "SESSION_EXPIRED",
  "DEVICE_MISMATCH",
  "GUEST_EXPIRED",
]);

function refusesCredential(error: unknown): boolean {
  return error instanceof RequestError && (error.status === 401 || CREDENTIAL_REFUSALS.has(error.code ?? ""));
}

export async function initializeDesktop(): Promise<void> {
  state.view = "loading";
  render();
  if (!hostBridge()) {
    state.view = "auth";
    render();
    return;
  }
  try {
    if (!(await restoreStoredSession())) {
      clearSession();
      render();
      return;
    }
  } catch (error) {
    const refused = refusesCredential(error);
    if (!refused && (await startOffline())) return;
    if (refused) await deleteSessionCredential();
    clearSession();
    render();
    return;
  }
  await syncSignedInSession();
  state.view = landingView();
  render();
}

// Answers false when no credential is stored.
async function restoreStoredSession(): Promise<boolean> {
  state.deviceKey = await getDesktopDeviceKey();
  const stored = await invoke<unknown>("desktop_keychain_get", { account: KEYCHAIN_ACCOUNT });
  if (typeof stored !== "string" || stored === "") return false;
  state.accessToken = stored;
  await refreshDesktopSession();
  state.user = (await apiRequest("/me", {}, false)) as UserRecord;
  await openAccountScope();
  return true;
}

function usableCachedUser(text: unknown): UserRecord | null {
  if (typeof text !== "string") return null;
  let user: unknown;
  try {
    user = JSON.parse(text);
  } catch {
    return null;
  }
  return isRecord(user) &&
    typeof user.id === "string" &&
    typeof user.email === "string" &&
    typeof user.display_name === "string"
    ? (user as UserRecord)
    : null;
}

// The cached account on its cached library. The stored access token stays
// in memory so that requests resume once the service answers again.
// Answers false when there is no usable cached user or a step fails.
async function startOffline(): Promise<boolean> {
  try {
    const user = usableCachedUser(await invoke<unknown>("local_db_get_user"));
    if (!user) return false;
    state.user = user;
    state.device = null;
    state.csrfToken = "";
    loadCachedDesktopLocale();
    loadHomeQuickUsePreference();
    loadPersonalWorkspaceId();
    await invoke("local_db_set_account", { accountId: user.id });
    await loadRememberedValues();
    loadCreateDraft();
    await loadLocalResources();
  } catch {
    return false;
  }
  state.syncState = "offline";
  oweSessionRenewal(true);
  state.view = landingView();
  setStickyNotice(OFFLINE_START_NOTICE, "warning");
  render();
  scheduleSyncRetry();
  return true;
}
