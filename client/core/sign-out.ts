// Ending the session. It completes locally whatever fails on the way. The
// local database keeps the account's cache and outbox, so changes queued
// offline survive until the same account signs in again; the device key,
// the template cache and the stored preferences stay too.
import { apiRequest } from "./api";
import { emptyCreateDraft } from "./create-draft";
import { closeEventChannel } from "./events";
import { invoke } from "./host";
import { render } from "./render";
import { clearSession, deleteSessionCredential } from "./session";
import { state } from "./state";
import { cancelSyncRetry, runningSync } from "./sync";
import { resetTeamState } from "./teams";

// `callServer` false when the service has already ended the session.
export async function signOut(callServer = true): Promise<void> {
  if (state.insertArmed) await invoke("desktop_cancel_insert").catch(() => undefined);
  state.insertArmed = false;
  state.pendingInsertResource = null;
  // No pass may write into the database once the session is gone.
  await runningSync()?.catch(() => undefined);
  if (callServer && state.user) {
    await apiRequest("/auth/logout", { method: "POST" }).catch(() => undefined);
  }
  closeEventChannel();
  cancelSyncRetry();
  await deleteSessionCredential();

  clearSession();
  state.resources = [];
  state.personalWorkspaceId = "";
  resetTeamState();
  state.detailEntry = null;
  state.createEntry = null;
  state.launcherEntry = null;
  state.homeQuickUseCollapsed = false;
  render();
  // After the render pass, which captures a create form still on the page.
  state.createDraft = emptyCreateDraft("prompt");
  state.createKind = "prompt";
}
