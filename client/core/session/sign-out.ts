// Ending the session. It completes locally whatever fails on the way. The
// local database keeps the account's cache and outbox, so changes queued
// offline survive until the same account signs in again; the device key,
// the template cache and the stored preferences stay too.
import { apiRequest } from "../platform/api";
import { confirmWithUser } from "../confirmation";
import { emptyCreateDraft } from "../library/create-draft";
import { closeEventChannel } from "../sync/events";
import { invoke } from "../platform/host";
import { pageSide } from "../page";
import { desktopI18n } from "../i18n";
import { unsentChanges } from "../sync/queued-changes";
import { render } from "../render";
import { clearSession, deleteSessionCredential } from "./session";
import { state } from "../state";
import { holdSyncPasses, runningSync, syncAll } from "../sync/sync";
import { resetTeamState } from "../teams/active-team";

// A sign-out the user chose sends the queue first. What still cannot go out
// stays on this device, but only this account's next sign-in sends it, so the
// user decides; answers false to stay signed in.
async function readyToSignOut(): Promise<boolean> {
  await runningSync()?.catch(() => undefined);
  await syncAll().catch(() => undefined);
  const count = (await unsentChanges().catch(() => [])).length;
  return count === 0 || confirmWithUser(desktopI18n.t("desktop.signOutUnsynced", { count }));
}

// `callServer` false when the service has already ended the session.
export async function signOut(callServer = true): Promise<void> {
  if (callServer && state.user && !(await readyToSignOut())) return;
  if (state.insertArmed) await invoke("desktop_cancel_insert").catch(() => undefined);
  state.insertArmed = false;
  state.pendingInsertResource = null;
  // Nothing starts a pass from here on (no retry, no live event), and the
  // one under way ends first: no pass may write into the database or set the
  // sync state once the session is gone.
  closeEventChannel();
  await holdSyncPasses();
  if (callServer && state.user) {
    await apiRequest("/auth/logout", { method: "POST" }).catch(() => undefined);
  }
  await deleteSessionCredential();

  // Kept for this account's next sign-in, before the session ends.
  pageSide().captureCreateForm();
  clearSession();
  state.resources = [];
  state.personalWorkspaceId = "";
  resetTeamState();
  state.detailEntry = null;
  state.createEntry = null;
  state.launcherEntry = null;
  state.homeQuickUseCollapsed = false;
  state.editing = null;
  state.createDraft = emptyCreateDraft("prompt");
  state.createKind = "prompt";
  render();
}
