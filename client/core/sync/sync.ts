// The sync pass: learn the workspaces, move items made before the personal
// workspace had its id, pull the service's changes, push the outbox, reload
// the cache. Only one pass runs at a time.
import { apiAnswer, apiRequest } from "../platform/api";
import { PERSONAL_WORKSPACE_PLACEHOLDER } from "../constants";
import { invoke } from "../platform/host";
import { memberText } from "../platform/json-member";
import { setStickyNotice } from "../notices";
import { rememberPersonalWorkspaceId } from "../settings/preferences";
import { awaitsUndo, isRefused, OPEN_STATUSES, readOutbox } from "./outbox";
import { drainDesktopOutbox } from "./outbox-drain";
import { render } from "../render";
import { errorMessage, RequestError } from "../platform/request-error";
import { isRecord } from "../library/resource-record";
import { dropRememberedValues } from "../library/remembered-values";
import { loadLocalResources, refreshCachedItem } from "../library/resources";
import { renewSessionIfOwed } from "../session/refresh";
import { noteSkippedItems, reportSkippedItems, type SkippedItem } from "./skipped-items";
import { state } from "../state";

const SYNC_FAILED_NOTICE = "同步失败，变更会保留在本机队列。";
const MALFORMED_DELTA_PAGE = "服务端返回的同步数据格式异常，本次同步未完成，稍后会重试。";
// Passes in a row that met a malformed delta page before the workspace is
// loaded from a snapshot instead.
const MALFORMED_DELTA_PASSES = 3;
const SIGN_IN_REQUIRED = "请先登录";
const DELTA_PAGE_SIZE = 100;

export interface SyncWorkspace {
  workspace_id: string;
  kind: string;
  [field: string]: unknown;
}

// What a pass hands to the Teams and live-event layers when the personal
// sync has succeeded.
export interface SyncPassHooks {
  // Refreshes the Team list (and the open Team) without a render pass and
  // drops cached items of Team workspaces the status no longer lists. Its
  // failure never fails the pass.
  refreshTeams(workspaces: readonly SyncWorkspace[]): Promise<void>;
  // Opens the live event channel when it is not open.
  openEventChannel(): void;
}

const passHooks: SyncPassHooks = {
  refreshTeams: async () => undefined,
  openEventChannel: () => undefined,
};

export function setSyncPassHooks(hooks: Partial<SyncPassHooks>): void {
  Object.assign(passHooks, hooks);
}

let syncPromise: Promise<void> | null = null;

// From a sign-out, or a change of account, until the next account's database
// is open, no pass starts: one would set the state of a session that has
// ended, or write one account's data into another's database.
let passesHeld = false;

// Stops the retry timer and answers once the pass under way (if any) ended.
export async function holdSyncPasses(): Promise<void> {
  passesHeld = true;
  cancelSyncRetry();
  await syncPromise?.catch(() => undefined);
}

export function releaseSyncPasses(): void {
  passesHeld = false;
}

// Callers during a pass share its outcome.
export function syncAll(): Promise<void> {
  if (passesHeld && !syncPromise) return Promise.reject(new Error(SIGN_IN_REQUIRED));
  syncPromise ??= runSync().finally(() => {
    syncPromise = null;
  });
  return syncPromise;
}

// The pass under way, if any, without starting one.
export function runningSync(): Promise<void> | null {
  return syncPromise;
}

// The failure the sticky warning last told of; null once a pass has
// succeeded. Automatic retries of the same failure stay quiet, so that they
// never replace a notice the user is reading or has just dismissed.
let toldFailure: string | null = null;

async function runSync(): Promise<void> {
  try {
    await performSync();
  } catch (error) {
    state.syncState = "offline";
    // The sync queue shows what this pass left waiting.
    if (state.user) state.queuedChanges = await readOutbox().catch(() => state.queuedChanges);
    const failure = errorMessage(error, SYNC_FAILED_NOTICE);
    if (state.user && failure !== toldFailure) {
      toldFailure = failure;
      setStickyNotice(failure, "warning");
    }
    render();
    scheduleSyncRetry(error instanceof RequestError ? (error.retryAfterMs ?? 0) : 0);
    throw error;
  }
  toldFailure = null;
  if (state.syncState === "offline") scheduleSyncRetry();
  else cancelSyncRetry();
}

// While the service cannot be reached, or changes stay queued, passes repeat
// on their own, less often each time: the browser's online event only tells
// of the network, not of a service that comes back. A service that said how
// long to wait (429 or 503 with Retry-After) is not asked again before then.
const SYNC_RETRY_FIRST_MS = 5_000;
const SYNC_RETRY_MAX_MS = 60_000;
let syncRetryTimer: ReturnType<typeof setTimeout> | null = null;
let syncRetryDelay = SYNC_RETRY_FIRST_MS;

export function scheduleSyncRetry(notBeforeMs = 0): void {
  if (syncRetryTimer || !state.user || passesHeld) return;
  syncRetryTimer = setTimeout(
    () => {
      syncRetryTimer = null;
      if (state.user) syncAll().catch(() => undefined);
    },
    Math.max(syncRetryDelay, notBeforeMs),
  );
  syncRetryDelay = Math.min(syncRetryDelay * 2, SYNC_RETRY_MAX_MS);
}

// On sign-out, and once a pass has left nothing behind: a failure after
// either is news again.
export function cancelSyncRetry(): void {
  if (syncRetryTimer) clearTimeout(syncRetryTimer);
  syncRetryTimer = null;
  syncRetryDelay = SYNC_RETRY_FIRST_MS;
  toldFailure = null;
}

function syncWorkspaces(status: Record<string, unknown>): SyncWorkspace[] {
  return Array.isArray(status.workspaces)
    ? status.workspaces.filter((entry): entry is SyncWorkspace => isRecord(entry))
    : [];
}

export async function performSync(): Promise<void> {
  if (!state.user) throw new Error(SIGN_IN_REQUIRED);
  state.syncState = "syncing";
  render();
  await renewSessionIfOwed();

  const workspaces = syncWorkspaces(await apiRequest("/sync/status"));
  const personal = workspaces.find((workspace) => workspace.kind === "personal") ?? workspaces[0];
  if (typeof personal?.workspace_id === "string" && personal.workspace_id !== "") {
    state.personalWorkspaceId = personal.workspace_id;
    rememberPersonalWorkspaceId();
  }
  const personalId = state.personalWorkspaceId;
  // Every pass, so items and changes made before the id was known carry it
  // before they are loaded or sent.
  if (personalId && personalId !== PERSONAL_WORKSPACE_PLACEHOLDER) {
    await invoke("local_db_rebind_workspace", { fromWorkspaceId: PERSONAL_WORKSPACE_PLACEHOLDER, toWorkspaceId: personalId });
  }
  if (personalId) await syncWorkspace(personalId);
  await drainDesktopOutbox();
  await loadLocalResources();
  try {
    await passHooks.refreshTeams(workspaces);
  } catch {
    // The personal sync has succeeded; Teams refresh again on the next pass.
  }

  const outbox = await readOutbox();
  state.queuedChanges = outbox;
  // Records the service refused for good wait for the user, not for the
  // network: they show in the sync queue, and the pass is not offline. Nor
  // does a deletion the user may still undo wait for the network.
  state.syncState = outbox.some((record) => OPEN_STATUSES.has(record.status) && !isRefused(record) && !awaitsUndo(record))
    ? "offline"
    : "synced";
  reportSkippedItems();
  passHooks.openEventChannel();
  render();
}

function isCursorExpired(error: unknown): boolean {
  return error instanceof RequestError && (error.status === 410 || error.code === "CURSOR_EXPIRED");
}

interface DeltaPage {
  events: Record<string, unknown>[];
  nextCursor: number;
  hasMore: boolean;
}

// The page read from `cursor` as the pass may use it, or null when it is
// malformed: a cursor that is not a whole number would be stored as the next
// place to read from, and one that does not move on while more follows would
// be read from for ever.
function deltaPage(page: Record<string, unknown>, cursor: number): DeltaPage | null {
  const { events, next_cursor: nextCursor, has_more: hasMore } = page;
  if (!Array.isArray(events) || !events.every(isRecord)) return null;
  if (typeof nextCursor !== "number" || !Number.isSafeInteger(nextCursor) || nextCursor < 0) return null;
  if (hasMore !== undefined && typeof hasMore !== "boolean") return null;
  if (hasMore === true && nextCursor <= cursor) return null;
  return { events, nextCursor, hasMore: hasMore === true };
}

// Passes in a row that met a malformed delta page, by workspace.
const malformedDeltaPasses = new Map<string, number>();

// Pulls the workspace's changes since its cursor, or a snapshot when it has
// none or the service no longer keeps the feed from there. A malformed page
// fails the pass with the cursor of the last good page kept; after a few
// such passes in a row the workspace is loaded from a snapshot.
export async function syncWorkspace(workspaceId: string): Promise<void> {
  const stored = await invoke<unknown>("local_db_get_cursor", { workspaceId });
  if (typeof stored !== "number") {
    await bootstrapWorkspace(workspaceId);
    return;
  }
  let cursor = stored;
  const pending = new Set(
    (await readOutbox()).filter((record) => OPEN_STATUSES.has(record.status)).map((record) => record.entityId),
  );
  try {
    for (;;) {
      const query = new URLSearchParams({ workspace_id: workspaceId, cursor: String(cursor), limit: String(DELTA_PAGE_SIZE) });
      const page = deltaPage(await apiRequest(`/sync/delta?${query.toString()}`), cursor);
      if (!page) {
        const passes = (malformedDeltaPasses.get(workspaceId) ?? 0) + 1;
        malformedDeltaPasses.set(workspaceId, passes);
        if (passes < MALFORMED_DELTA_PASSES) throw new Error(MALFORMED_DELTA_PAGE);
        await bootstrapWorkspace(workspaceId);
        break;
      }
      for (const event of page.events) {
        if (event.entity !== "playbook" || typeof event.entity_id !== "string") continue;
        if (event.type === "delete") {
          await invoke("local_db_delete_playbook", { workspaceId, entityId: event.entity_id });
          dropRememberedValues(event.entity_id);
          continue;
        }
        // An item with a change of this device still to send keeps it: the
        // drain reads the item again once the change is settled.
        if (pending.has(event.entity_id)) continue;
        await refreshCachedItem(workspaceId, event.entity_id);
      }
      cursor = page.nextCursor;
      await invoke("local_db_set_cursor", { workspaceId, cursor, snapshotToken: "" });
      if (!page.hasMore) break;
    }
    malformedDeltaPasses.delete(workspaceId);
  } catch (error) {
    if (!isCursorExpired(error)) throw error;
    await bootstrapWorkspace(workspaceId);
  }
}

// Replaces the workspace's cached items with the service's snapshot; the
// items the host refuses are left out and told of at the end of the pass.
export async function bootstrapWorkspace(workspaceId: string): Promise<void> {
  const answer = await apiAnswer(`/sync/bootstrap?${new URLSearchParams({ workspace_id: workspaceId }).toString()}`);
  const snapshot = answer.payload;
  const replaced = await invoke<{ skipped: SkippedItem[] }>("local_db_replace_workspace", {
    workspaceId,
    // The items go on as the service wrote them: writing out again what was
    // just parsed would cost about as much as storing it.
    itemsJson: Array.isArray(snapshot.items) ? memberText(answer.text, "items") : "[]",
    cursor: Number.isSafeInteger(snapshot.cursor) ? snapshot.cursor : 0,
    snapshotToken: typeof snapshot.snapshot_token === "string" ? snapshot.snapshot_token : "",
  });
  malformedDeltaPasses.delete(workspaceId);
  noteSkippedItems(workspaceId, replaced.skipped);
}
