// Sign-out against the real service and host: it waits for a running sync,
// ends the session everywhere it lives and leaves the account's local queue
// for the account's next sign-in.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { closeEventChannel, connectEvents } from "../../../client/core/sync/events";
import { startDesktopGuest } from "../../../client/core/session/guest";
import { enqueueDesktopMutation, storeAndQueueChange } from "../../../client/core/sync/outbox";
import { setRenderer } from "../../../client/core/render";
import { saveLocalResource } from "../../../client/core/library/resources";
import { signOut } from "../../../client/core/session/sign-out";
import { state } from "../../../client/core/state";
import { runningSync, scheduleSyncRetry, setSyncPassHooks, syncAll } from "../../../client/core/sync/sync";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { resetState } from "../support/state";
import { newPersonalItem, outboxRecords } from "./support/client";
import { startHost, type TestHost } from "./support/host";
import { startService, type TestService } from "./support/service";

let service: TestService;
let host: TestHost;

beforeEach(async () => {
  resetState();
  localStorage.clear();
  useChineseSystemLanguage();
  setRenderer(() => undefined);
  setSyncPassHooks({ openEventChannel: connectEvents });
  host = await startHost();
  service = await startService();
});

afterEach(async () => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  closeEventChannel();
  setSyncPassHooks({ openEventChannel: () => undefined });
  await service.stop();
  await host.stop();
});

function requestIndex(path: string): number {
  return service.requests.findIndex((request) => request.path === `/api/v1${path}`);
}

describe("sign-out", () => {
  it("waits for the running sync, cancels an armed insertion, ends the session and clears memory; the queue stays", async () => {
    await startDesktopGuest();
    const guestId = state.user!.id;
    const item = newPersonalItem({ title: "离线时写的" });
    await saveLocalResource(item);
    await enqueueDesktopMutation(item, 0);
    await service.dev("PUT", "/faults", { failure_rates: { "/sync/mutations": 1 } });

    const commands: string[] = [];
    const bridge = window.lumenoHost!;
    window.lumenoHost = { ...bridge, invoke: (command, args) => (commands.push(command), bridge.invoke(command, args)) };
    Object.assign(state, {
      insertArmed: true,
      pendingInsertResource: { id: item.id, team: false },
      detailEntry: { view: "home" },
      homeQuickUseCollapsed: true,
      teams: [{ id: "team-1", name: "团队" }],
      activeTeamId: "team-1",
    });
    state.createDraft = { ...state.createDraft, body: "写到一半" };

    const pass = syncAll().catch(() => undefined);
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await signOut();
    await pass;

    expect(commands).toContain("desktop_cancel_insert");
    expect(requestIndex("/sync/mutations")).toBeGreaterThan(-1);
    expect(requestIndex("/auth/logout")).toBeGreaterThan(requestIndex("/sync/mutations"));
    expect(service.sockets[0]!.readyState).toBeGreaterThanOrEqual(2);
    expect(host.credentials.has("active")).toBe(false);
    expect(state).toMatchObject({
      user: null,
      device: null,
      accessToken: "",
      csrfToken: "",
      resources: [],
      personalWorkspaceId: "",
      teams: [],
      activeTeamId: "",
      insertArmed: false,
      pendingInsertResource: null,
      detailEntry: null,
      homeQuickUseCollapsed: false,
      createDraft: { body: "", kind: "prompt" },
      syncState: "signed_out",
      view: "auth",
    });
    expect((await outboxRecords()).map((record) => record.entityId)).toEqual([item.id]);

    // The same account signs in again and its queued change goes out.
    await service.dev("PUT", "/faults", { failure_rates: {} });
    await startDesktopGuest();
    expect(state.user!.id).toBe(guestId);
    expect(await outboxRecords()).toEqual([]);
    expect(state.resources.map((resource) => resource.id)).toContain(item.id);
  });
});

async function queueUnsent(titles: string[]): Promise<void> {
  await service.dev("PUT", "/faults", { failure_rates: { "/sync/mutations": 1 } });
  for (const title of titles) await storeAndQueueChange(newPersonalItem({ title }), 0);
}

describe("sign-out with unsent changes", () => {
  it("pushes first and signs out without a question when everything went out", async () => {
    await startDesktopGuest();
    await queueUnsent(["待发送"]);
    await service.dev("PUT", "/faults", { failure_rates: {} });
    const confirm = vi.spyOn(window, "confirm");
    await signOut();
    expect(confirm).not.toHaveBeenCalled();
    expect(requestIndex("/auth/logout")).toBeGreaterThan(requestIndex("/sync/mutations"));
    expect(state.user).toBeNull();
    expect(await outboxRecords()).toEqual([]);
  });

  it("says how many stay unsent and stays signed in when the user declines", async () => {
    await startDesktopGuest();
    await queueUnsent(["一", "二", "三"]);
    const signedIn = { user: state.user, accessToken: state.accessToken };
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await signOut();
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(confirm.mock.calls[0]![0]).toContain("3 条修改");
    expect(state).toMatchObject(signedIn);
    expect(requestIndex("/auth/logout")).toBe(-1);
    expect(host.credentials.get("active")).toBe(state.accessToken);
    expect(await outboxRecords()).toHaveLength(3);

    confirm.mockReturnValue(true);
    await signOut();
    expect(state.user).toBeNull();
    expect(await outboxRecords()).toHaveLength(3);
  });

  it("after a revoked session, asks before another account takes over the queue; cancelling keeps it", async () => {
    await startDesktopGuest();
    const previous = state.user!.id;
    await queueUnsent(["被撤销前写的"]);
    await signOut(false);
    // The guest expires, so this device's next guest is another account.
    service.advanceClock(400 * 24 * 60 * 60 * 1000);
    await service.dev("PUT", "/faults", { failure_rates: {} });

    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await startDesktopGuest();
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(confirm.mock.calls[0]![0]).toContain("1 条修改");
    expect(state).toMatchObject({ user: null, view: "auth", syncState: "signed_out", authBusy: false });
    expect(state.notice).toMatchObject({ text: "已取消登录，上一个账号尚未同步的修改仍保留在本机。" });
    expect(service.requests.at(-1)).toMatchObject({ path: "/api/v1/auth/logout", status: 204 });
    expect(host.credentials.has("active")).toBe(false);
    expect(JSON.parse((await host.invoke("local_db_get_user")) as string)).toMatchObject({ id: previous });
    expect(await outboxRecords()).toHaveLength(1);

    confirm.mockReturnValue(true);
    await startDesktopGuest();
    expect(state.user!.id).not.toBe(previous);
    expect(await outboxRecords()).toEqual([]);
  });
});

describe("sign-out stops the sync", () => {
  it("lets no pass start once it has begun: not the retry timer, not a live event, not a caller", async () => {
    await startDesktopGuest();
    await vi.waitFor(() => expect(service.sockets[0]?.readyState).toBe(1));
    let liveEvent: Promise<unknown> = Promise.resolve();
    service.onResponse = (request) => {
      if (request.path !== "/api/v1/auth/logout") return;
      // While the logout request is under way.
      scheduleSyncRetry();
      syncAll().catch(() => undefined);
      liveEvent = service.dev("POST", "/events", { type: "sync", workspace_id: state.personalWorkspaceId });
    };
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const logoutAt = () => requestIndex("/auth/logout");
    await signOut();
    vi.advanceTimersByTime(120_000);
    vi.useRealTimers();
    await liveEvent;
    await runningSync()?.catch(() => undefined);
    expect(logoutAt()).toBeGreaterThan(-1);
    expect(service.requests.slice(logoutAt() + 1).map((request) => request.path)).toEqual([]);
    expect(state).toMatchObject({ user: null, syncState: "signed_out" });
  });
});
