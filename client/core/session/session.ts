// What every way into a session shares (the stored credential, the account's
// scope in the local database, the first sync and the landing) and the way
// back to nobody signed in.
import { apiRequest } from "../platform/api";
import { confirmWithUser } from "../confirmation";
import { KEYCHAIN_ACCOUNT } from "../constants";
import { loadCreateDraft } from "../library/create-draft-storage";
import { invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { loadDesktopLocalePreferences } from "../settings/locale";
import { setNotice } from "../notices";
import { inOutboxTurn } from "../sync/outbox";
import { landingView } from "../settings/preferences";
import { collectCarriedChanges, requeueCarriedChanges, storedAccountId, unsentChanges } from "../sync/queued-changes";
import { render } from "../render";
import { isRecord } from "../library/resource-record";
import { loadLocalResources } from "../library/resources";
import { loadRememberedValues } from "../library/remembered-values";
import { oweSessionRenewal } from "./refresh";
import { state, type UserRecord } from "../state";
import { holdSyncPasses, releaseSyncPasses, syncAll } from "../sync/sync";

export const INVALID_SESSION = "服务端没有返回有效会话";
export const SWITCH_DECLINED = "已取消登录，上一个账号尚未同步的修改仍保留在本机。";
const QUEUED_WHILE_UNAVAILABLE = "；服务端暂时不可用，变更会保留在本机队列。";

// The credential goes whatever else fails; one already gone is no failure.
export async function deleteSessionCredential(): Promise<void> {
  await invoke("desktop_keychain_delete", { account: KEYCHAIN_ACCOUNT }).catch(() => undefined);
}

// Nobody signed in, on the sign-in page. The caller renders.
export function clearSession(): void {
  oweSessionRenewal(false);
  state.user = null;
  state.device = null;
  state.accessToken = "";
  state.csrfToken = "";
  state.syncState = "signed_out";
  state.rememberedValues = {};
  state.queuedChanges = [];
  state.syncQueueOpen = false;
  state.view = "auth";
}

// Takes the tokens and the device of an answer that opened a session.
export function applySessionAnswer(answer: Record<string, unknown>): void {
  state.accessToken = typeof answer.access_token === "string" ? answer.access_token : "";
  state.csrfToken = typeof answer.csrf_token === "string" ? answer.csrf_token : "";
  state.device = isRecord(answer.device) ? answer.device : null;
}

// Loads what the signed-in account keeps on this machine: its language, its
// scope in the local database (switching accounts clears the previous one's
// cache and queue there; with `carry` the queued changes are queued again
// for this account), its draft, its remembered values and its cached items.
export async function openAccountScope(carry = false): Promise<void> {
  const user = state.user!;
  await loadDesktopLocalePreferences();
  // In one outbox turn, so that no change queued meanwhile slips between the
  // read and the switch.
  await inOutboxTurn(async () => {
    const previous = carry ? await storedAccountId() : "";
    const carried = previous !== "" && previous !== user.id ? await collectCarriedChanges(await unsentChanges()) : [];
    await invoke("local_db_set_account", { accountId: user.id });
    await invoke("local_db_set_user", { userJson: JSON.stringify(user) });
    await requeueCarriedChanges(carried);
  });
  await loadRememberedValues();
  loadCreateDraft();
  await loadLocalResources();
}

// Answers whether the pass succeeded. A failed sync never undoes a sign-in:
// the account and its cache stay usable and the changes stay queued.
export async function syncSignedInSession(): Promise<boolean> {
  state.syncState = "syncing";
  render();
  try {
    await syncAll();
    return true;
  } catch {
    state.syncState = "offline";
    return false;
  }
}

// What becomes of changes another account left unsent in the local database
// when this sign-in takes it over: the user is asked before they go, they are
// carried into the new account (a guest binding with its content), or they
// go as the user has already chosen.
export type UnsentChanges = "ask" | "carry" | "drop";

// Throws SWITCH_DECLINED when the user keeps them rather than sign in.
async function confirmDroppingUnsentChanges(): Promise<void> {
  const previous = await storedAccountId();
  if (previous === "" || previous === state.user!.id) return;
  const count = (await unsentChanges()).length;
  if (count > 0 && !confirmWithUser(desktopI18n.t("desktop.switchDropsUnsynced", { count }))) {
    // The session just opened goes unused.
    await apiRequest("/auth/logout", { method: "POST" }).catch(() => undefined);
    throw new Error(SWITCH_DECLINED);
  }
}

// The end of every sign-in once the session values are set: keep the
// credential, open the account, sync, land and say how it went.
export async function enterSession(
  successText: string,
  unsyncedText: string,
  unsent: UnsentChanges = "ask",
): Promise<void> {
  // A pass under way belongs to the previous session: it ends before the
  // database changes hands, and the account then runs a pass of its own.
  await holdSyncPasses();
  if (unsent === "ask") await confirmDroppingUnsentChanges();
  await invoke("desktop_keychain_set", { account: KEYCHAIN_ACCOUNT, value: state.accessToken });
  // Learnt again by the account's first pass. Until then new items take the
  // temporary id, which every pass rebinds, and never the previous account's.
  state.personalWorkspaceId = "";
  await openAccountScope(unsent === "carry");
  releaseSyncPasses();
  const synced = await syncSignedInSession();
  state.view = landingView();
  if (synced) setNotice(successText, "success");
  else setNotice(unsyncedText, "warning");
}

// The hand-over after a guest start or a binding, whose answers carry the user.
export async function persistDesktopSession(
  payload: Record<string, unknown>,
  successText: string,
  unsent: UnsentChanges = "ask",
): Promise<void> {
  const user = payload.user;
  const token = payload.access_token;
  if (typeof token !== "string" || token === "" || !isRecord(user) || typeof user.id !== "string" || user.id === "") {
    throw new Error(INVALID_SESSION);
  }
  applySessionAnswer(payload);
  state.user = user as UserRecord;
  await enterSession(successText, successText + QUEUED_WHILE_UNAVAILABLE, unsent);
}
