import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { sha256Hex } from "../../../client/core/platform/crypto";
import { invoke } from "../../../client/core/platform/host";
import { desktopI18n } from "../../../client/core/i18n";
import { compactJson, enqueueDesktopMutation, mutationPayload, storeAndQueueChange } from "../../../client/core/sync/outbox";
import { loadLocalResources, saveLocalResource } from "../../../client/core/library/resources";
import { state } from "../../../client/core/state";
import { bootstrapWorkspace, runningSync, setSyncPassHooks, syncAll } from "../../../client/core/sync/sync";
import { cachedItems, newPersonalItem, outboxRecords, startClient, type TestClient } from "./support/client";
import { interceptRequests } from "./support/teams";

let client: TestClient;

beforeEach(async () => {
  client = await startClient();
});

afterEach(async () => {
  setSyncPassHooks({ refreshTeams: async () => undefined, openEventChannel: () => undefined });
  await client.stop();
});

function mutationRequests() {
  return client.service.requests.filter((request) => request.path === "/api/v1/sync/mutations");
}

function sentOperations(request: { body: string | undefined }) {
  return (JSON.parse(request.body!) as { operations: { id: string; operation_id: string }[] }).operations;
}

async function storeAndQueue(fields = {}) {
  const item = newPersonalItem(fields);
  await saveLocalResource(item);
  await enqueueDesktopMutation(item, 0);
  return item;
}

describe("queueing changes", () => {
  it("keeps one record for two changes of an item: the second payload under the first record's ids", async () => {
    const item = await storeAndQueue({ title: "初稿" });
    const [first] = await outboxRecords();
    const edited = { ...item, title: "终稿" };
    await enqueueDesktopMutation(edited, 0);
    const records = await outboxRecords();
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({
      id: first!.id,
      operationId: first!.operationId,
      createdAt: first!.createdAt,
      status: "queued",
      payload: { title: "终稿" },
      requestHash: await sha256Hex(compactJson(mutationPayload(edited))),
    });
    expect(first!.id).not.toBe(item.id);

    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(await client.remote("GET", `/playbooks/${item.id}`)).toMatchObject({ title: "终稿", version: 1 });
  });

  it("replaces failed and conflicting records of the item, and a queued record named after the item, with a fresh operation", async () => {
    const item = newPersonalItem();
    const payloadJson = compactJson(mutationPayload(item));
    const requestHash = await sha256Hex(payloadJson);
    const base = { workspaceId: item.workspace_id, entity: "playbook", entityId: item.id, payloadJson, baseVersion: 0, requestHash };
    await invoke("local_db_enqueue_mutation", { ...base, id: "failed-op", createdAt: "2026-01-01T00:00:00Z" });
    await invoke("local_db_enqueue_mutation", { ...base, id: "conflict-op", createdAt: "2026-01-02T00:00:00Z" });
    await invoke("local_db_update_outbox", { id: "failed-op", status: "failed", attempts: 2, lastError: "SYNC_FAILED" });
    await invoke("local_db_update_outbox", { id: "conflict-op", status: "conflict", attempts: 1, lastError: "VERSION_CONFLICT" });
    await invoke("local_db_enqueue_mutation", { ...base, id: item.id, createdAt: "2026-01-03T00:00:00Z" });
    await invoke("local_db_enqueue_mutation", { ...base, entityId: "another-item", id: "other-op", createdAt: "2026-01-04T00:00:00Z" });

    await enqueueDesktopMutation({ ...item, title: "新标题" }, 0);
    const records = await outboxRecords();
    const ofItem = records.filter((record) => record.entityId === item.id);
    expect(ofItem).toHaveLength(1);
    expect(ofItem[0]!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4/);
    expect(["failed-op", "conflict-op", item.id]).not.toContain(ofItem[0]!.id);
    expect(records.map((record) => record.id)).toContain("other-op");
  });
});

describe("pushing the outbox", () => {
  it("sends 150 records as batches of 100 and 50 with keys that are the same when the batches are sent again", async () => {
    for (let index = 0; index < 150; index += 1) await storeAndQueue({ title: `条目 ${index}` });
    client.service.server.app.faults.update({ failure_rates: { "/sync/mutations": 1 } });
    await syncAll();
    expect(state.syncState).toBe("offline");
    // A server error leaves open whether the batch was applied.
    const unanswered = await outboxRecords();
    expect(unanswered.every((record) => record.status === "in_flight" && record.attempts === 1)).toBe(true);
    expect(unanswered[0]!.lastError).toBe("服务端暂时不可用（模拟故障）。");

    client.service.server.app.faults.update({ failure_rates: {} });
    await syncAll();
    const [firstTry, secondTry, firstAgain, secondAgain] = mutationRequests();
    expect([firstTry, secondTry, firstAgain, secondAgain].map((request) => sentOperations(request!).length)).toEqual([
      100, 50, 100, 50,
    ]);
    expect(firstTry!.headers["Idempotency-Key"]).toMatch(/^sync-[0-9a-f]{64}$/);
    expect(firstTry!.headers["Idempotency-Key"]).not.toBe(secondTry!.headers["Idempotency-Key"]);
    expect(firstAgain!.headers["Idempotency-Key"]).toBe(firstTry!.headers["Idempotency-Key"]);
    expect(secondAgain!.headers["Idempotency-Key"]).toBe(secondTry!.headers["Idempotency-Key"]);

    expect(await outboxRecords()).toEqual([]);
    expect(state.syncState).toBe("synced");
    expect(state.resources).toHaveLength(150);
    expect(state.resources.every((item) => item.version === 1)).toBe(true);
  });

  it("keeps the user's text as a copy that reaches the service in the same pass, and the item takes the service's version", async () => {
    const item = await storeAndQueue({ title: "我的版本" });
    await syncAll();
    await client.remote("PATCH", `/playbooks/${item.id}`, { body: "别处改过的正文" });
    await enqueueDesktopMutation({ ...item, version: 1, body: "我在本机写的正文" }, 1);

    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(await outboxRecords()).toEqual([]);
    const copy = state.resources.find((resource) => resource.title === "我的版本（冲突副本）")!;
    expect(copy).toMatchObject({ body: "我在本机写的正文" });
    expect(copy.id).not.toBe(item.id);
    expect(await client.remote("GET", `/playbooks/${copy.id}`)).toMatchObject({
      title: "我的版本（冲突副本）",
      body: "我在本机写的正文",
    });
    expect(state.resources.find((resource) => resource.id === item.id)).toMatchObject({ body: "别处改过的正文", version: 2 });

    // A later edit of the item builds on the service's version: no second copy.
    await enqueueDesktopMutation({ ...item, version: 2, body: "再改一次" }, 2);
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect((await cachedItems()).map((cached) => cached.title).sort()).toEqual(["我的版本", "我的版本（冲突副本）"]);
    expect(await client.remote("GET", `/playbooks/${item.id}`)).toMatchObject({ body: "再改一次", version: 3 });
  });
});

describe("repeating passes", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("repeats a failed pass on its own, less often each time, until the service answers again", async () => {
    await storeAndQueue({ title: "服务停了写的" });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    client.service.server.app.faults.update({ failure_rates: { "/sync": 1 } });
    await expect(syncAll()).rejects.toThrow();
    expect(state.syncState).toBe("offline");

    const passes = () => client.service.requests.filter((request) => request.path === "/api/v1/sync/status").length;
    const before = passes();
    await vi.advanceTimersByTimeAsync(5_000);
    await runningSync()?.catch(() => undefined);
    expect(passes()).toBe(before + 1);
    // The next try waits twice as long.
    await vi.advanceTimersByTimeAsync(5_000);
    expect(passes()).toBe(before + 1);

    client.service.server.app.faults.update({ failure_rates: {} });
    await vi.advanceTimersByTimeAsync(5_000);
    await runningSync();
    expect(state.syncState).toBe("synced");
    expect(await outboxRecords()).toEqual([]);
    // Nothing is left to repeat.
    await vi.advanceTimersByTimeAsync(120_000);
    expect(passes()).toBe(before + 2);
  });

  it("posts the sticky warning when passes start failing, not again on each retry of the same failure", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await syncAll();
    client.service.server.app.faults.update({ failure_rates: { "/sync": 1 } });
    await expect(syncAll()).rejects.toThrow();
    expect(state.notice).toMatchObject({ type: "warning", text: "服务端暂时不可用（模拟故障）。" });

    // The user dismisses it; the retries of the same failure leave the page be.
    state.notice = null;
    await vi.advanceTimersByTimeAsync(5_000);
    await runningSync()?.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(10_000);
    await runningSync()?.catch(() => undefined);
    expect(client.service.requests.filter((request) => request.path === "/api/v1/sync/status")).toHaveLength(4);
    expect(state.notice).toBeNull();

    // After a pass that succeeds, a failure is news again.
    client.service.server.app.faults.update({ failure_rates: {} });
    await syncAll();
    client.service.server.app.faults.update({ failure_rates: { "/sync": 1 } });
    await expect(syncAll()).rejects.toThrow();
    expect(state.notice).toMatchObject({ type: "warning", text: "服务端暂时不可用（模拟故障）。" });
  });
});

describe("pulling changes", () => {
  async function remoteItem(title: string) {
    return client.remote("POST", "/playbooks", { workspace_id: state.personalWorkspaceId, kind: "prompt", title, body: "正文" });
  }

  it("moves items made before the personal workspace had its id, and the service receives them under it", async () => {
    const offline = await storeAndQueue({ title: "离线写的" });
    expect(offline.workspace_id).toBe("personal");
    await syncAll();
    expect(state.personalWorkspaceId).not.toBe("");
    expect(state.personalWorkspaceId).not.toBe("personal");
    const cached = (await cachedItems()).find((item) => item.id === offline.id)!;
    expect(cached).toMatchObject({ workspace_id: state.personalWorkspaceId, version: 1 });
    expect(await client.remote("GET", `/playbooks/${offline.id}`)).toMatchObject({ workspace_id: state.personalWorkspaceId });
    expect(await invoke("local_db_get_cursor", { workspaceId: "personal" })).toBeNull();
  });

  it("follows has_more from next_cursor until the feed is read", async () => {
    await syncAll();
    const start = (await invoke("local_db_get_cursor", { workspaceId: state.personalWorkspaceId })) as number;
    for (let index = 0; index < 150; index += 1) await remoteItem(`远程 ${index}`);
    await syncAll();
    const deltas = client.service.requests
      .filter((request) => request.path.startsWith("/api/v1/sync/delta"))
      .map((request) => new URLSearchParams(request.path.split("?")[1]));
    expect(deltas.map((query) => [...query.keys()])).toEqual([
      ["workspace_id", "cursor", "limit"],
      ["workspace_id", "cursor", "limit"],
    ]);
    expect(deltas.map((query) => Number(query.get("cursor")))).toEqual([start, start + 100]);
    expect(deltas.every((query) => query.get("limit") === "100")).toBe(true);
    expect(await invoke("local_db_get_cursor", { workspaceId: state.personalWorkspaceId })).toBe(start + 150);
    expect(state.resources).toHaveLength(150);
  });

  it("loads a snapshot when the service no longer keeps the feed from the stored cursor", async () => {
    await syncAll();
    await remoteItem("过期后新增");
    client.service.server.app.faults.update({ expire_cursors: true });
    await syncAll();
    client.service.server.app.faults.update({ expire_cursors: false });
    const status = await client.remote("GET", "/sync/status");
    const personal = (status.workspaces as { workspace_id: string; cursor: number }[])[0]!;
    expect(await invoke("local_db_get_cursor", { workspaceId: state.personalWorkspaceId })).toBe(personal.cursor);
    expect(state.resources.map((item) => item.title)).toEqual(["过期后新增"]);
    expect(client.service.requests.some((request) => request.path.startsWith("/api/v1/sync/bootstrap"))).toBe(true);
  });

  it("drops an item that was created and deleted elsewhere between two passes instead of failing every pass", async () => {
    await syncAll();
    const kept = await remoteItem("留下");
    const deleted = await remoteItem("已删除");
    await client.remote("DELETE", `/playbooks/${deleted.id as string}`);
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect((await cachedItems()).map((item) => item.id)).toEqual([kept.id]);
  });
});

describe("items the host will not store", () => {
  // Its compact text is over the host's 300,000 bytes; the service takes it.
  const OVERSIZED_BODY = "长".repeat(110_000);

  async function personalWorkspaceId() {
    const status = await client.remote("GET", "/sync/status");
    return (status.workspaces as { workspace_id: string; kind: string }[]).find((entry) => entry.kind === "personal")!.workspace_id;
  }

  async function remoteItems(workspaceId: string, titles: string[]) {
    for (const title of titles) {
      const body = title === "超大条目" ? OVERSIZED_BODY : "正文";
      await client.remote("POST", "/playbooks", { workspace_id: workspaceId, kind: "prompt", title, body });
    }
  }

  const locale = desktopI18n.locale;

  beforeEach(() => {
    desktopI18n.setLocale("zh-CN");
  });

  afterEach(() => {
    desktopI18n.setLocale(locale);
  });

  it("skips a refused item of the snapshot, stores the rest, pushes the queue and tells of the item once", async () => {
    const workspaceId = await personalWorkspaceId();
    await remoteItems(workspaceId, ["第一条", "超大条目", "第二条"]);
    const queued = await storeAndQueue({ title: "本机新写" });

    await syncAll();
    expect(state.syncState).toBe("synced");
    expect((await cachedItems()).map((item) => item.title).sort()).toEqual(["本机新写", "第一条", "第二条"]);
    expect(await outboxRecords()).toEqual([]);
    expect(await client.remote("GET", `/playbooks/${queued.id}`)).toMatchObject({ title: "本机新写" });
    expect(state.notice).toMatchObject({
      type: "warning",
      text: "“超大条目”无法保存到本机，已跳过：超过本机可保存的大小（300,000 字节）。",
    });

    // A later snapshot meets the item again: the user has been told.
    state.notice = null;
    client.service.server.app.faults.update({ expire_cursors: true });
    await syncAll();
    client.service.server.app.faults.update({ expire_cursors: false });
    expect(client.service.requests.filter((request) => request.path.startsWith("/api/v1/sync/bootstrap"))).toHaveLength(2);
    expect(state.syncState).toBe("synced");
    expect(state.notice).toBeNull();
  });

  it("skips a refused item of the delta, in the user's language, and reads on past it", async () => {
    await syncAll();
    await remoteItems(state.personalWorkspaceId, ["超大条目", "之后一条"]);
    const before = (await client.remote("GET", "/sync/status")).workspaces as { cursor: number }[];
    desktopI18n.setLocale("en-US");

    await syncAll();
    expect(state.syncState).toBe("synced");
    expect((await cachedItems()).map((item) => item.title)).toEqual(["之后一条"]);
    expect(await invoke("local_db_get_cursor", { workspaceId: state.personalWorkspaceId })).toBe(before[0]!.cursor);
    expect(state.notice).toMatchObject({
      type: "warning",
      text: "“超大条目” could not be stored on this device and was skipped: it is larger than this device can store (300,000 bytes).",
    });

    state.notice = null;
    await remoteItems(state.personalWorkspaceId, ["再一条"]);
    await syncAll();
    expect(state.resources.map((item) => item.title).sort()).toEqual(["之后一条", "再一条"]);
    expect(state.notice).toBeNull();
  });

  it("keeps the user's text when the service's version of a conflicting item is too large to store", async () => {
    const item = await storeAndQueue({ title: "我的版本" });
    await syncAll();
    await client.remote("PATCH", `/playbooks/${item.id}`, { body: OVERSIZED_BODY });
    await enqueueDesktopMutation({ ...item, version: 1, body: "我在本机写的正文" }, 1);

    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(await outboxRecords()).toEqual([]);
    const copy = state.resources.find((resource) => resource.title === "我的版本（冲突副本）")!;
    expect(await client.remote("GET", `/playbooks/${copy.id}`)).toMatchObject({ body: "我在本机写的正文" });
    expect(state.notice).toMatchObject({
      type: "warning",
      text: "“我的版本”无法保存到本机，已跳过：超过本机可保存的大小（300,000 字节）。",
    });
  });
});

describe("malformed delta pages", () => {
  // Answers every delta request with `page` until restored.
  function malformedDeltas(page: Record<string, unknown>) {
    return interceptRequests(async (path, forward) =>
      path.startsWith("/api/v1/sync/delta")
        ? new Response(JSON.stringify(page), { status: 200, headers: { "Content-Type": "application/json" } })
        : forward(),
    );
  }

  it.each([
    ["without next_cursor", () => ({ events: [], has_more: false })],
    ["with a negative next_cursor", () => ({ events: [], next_cursor: -1 })],
    ["with next_cursor as text", () => ({ events: [], next_cursor: "7" })],
    ["with a fractional next_cursor", () => ({ events: [], next_cursor: 1.5 })],
    ["with next_cursor past the safe integers", () => ({ events: [], next_cursor: 2 ** 53 })],
    ["without events", () => ({ next_cursor: 3 })],
    ["with an event that is no record", () => ({ events: [5], next_cursor: 3 })],
    ["with has_more as text", () => ({ events: [], next_cursor: 3, has_more: "true" })],
    ["saying more follows from where it was read", (cursor: number) => ({ events: [], next_cursor: cursor, has_more: true })],
  ])("fails the pass on a page %s with a message the user can read, keeping the cursor", async (_, page) => {
    await syncAll();
    const workspaceId = state.personalWorkspaceId;
    const cursor = (await invoke("local_db_get_cursor", { workspaceId })) as number;
    const restore = malformedDeltas(page(cursor));
    await expect(syncAll()).rejects.toThrow("服务端返回的同步数据格式异常，本次同步未完成，稍后会重试。");
    restore();
    expect(state.syncState).toBe("offline");
    expect(state.notice).toMatchObject({ type: "warning", text: "服务端返回的同步数据格式异常，本次同步未完成，稍后会重试。" });
    expect(await invoke("local_db_get_cursor", { workspaceId })).toBe(cursor);
  });

  it("loads a snapshot on the third pass in a row that meets a malformed page", async () => {
    await syncAll();
    await client.remote("POST", "/playbooks", { workspace_id: state.personalWorkspaceId, kind: "prompt", title: "远程", body: "正文" });
    const bootstraps = () => client.service.requests.filter((request) => request.path.startsWith("/api/v1/sync/bootstrap")).length;
    const restore = malformedDeltas({ events: [], has_more: false });
    await expect(syncAll()).rejects.toThrow();
    await expect(syncAll()).rejects.toThrow();
    expect(bootstraps()).toBe(1);
    await syncAll();
    restore();
    expect(bootstraps()).toBe(2);
    expect(state.syncState).toBe("synced");
    expect(state.resources.map((item) => item.title)).toEqual(["远程"]);

    // The count starts again: one more malformed page fails only its pass.
    const again = malformedDeltas({ events: [] });
    await expect(syncAll()).rejects.toThrow();
    again();
    expect(bootstraps()).toBe(2);
  });
});

describe("a pass as a whole", () => {
  it("runs once for concurrent callers", async () => {
    const [first, second] = [syncAll(), syncAll()];
    expect(second).toBe(first);
    await first;
    expect(client.service.requests.filter((request) => request.path === "/api/v1/sync/status")).toHaveLength(1);
  });

  it("does not fail when refreshing Teams fails, and opens the live channel", async () => {
    let opened = 0;
    setSyncPassHooks({
      refreshTeams: async () => {
        throw new Error("teams unavailable");
      },
      openEventChannel: () => {
        opened += 1;
      },
    });
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(opened).toBe(1);
  });

  it("goes offline with a sticky warning when the service is unreachable, keeping the queue", async () => {
    await storeAndQueue();
    client.service.routeTo("http://127.0.0.1:9");
    await expect(syncAll()).rejects.toMatchObject({ status: 0 });
    expect(state.syncState).toBe("offline");
    expect(state.notice).toMatchObject({ text: "服务端暂时不可用", type: "warning" });
    expect(await outboxRecords()).toHaveLength(1);
  });

  it("refuses to run without a signed-in user", async () => {
    state.user = null;
    await expect(syncAll()).rejects.toThrow("请先登录");
    expect(state.syncState).toBe("offline");
    expect(state.notice).toBeNull();
  });
});

describe("changes racing the service", () => {
  function shown(id: string) {
    return state.resources.find((resource) => resource.id === id)!;
  }

  // Runs `beside` once, in place of the first host command that `when` picks,
  // and then that command.
  function besideHostCommand(
    when: (command: string, args: Record<string, unknown>) => boolean,
    beside: () => Promise<unknown>,
  ) {
    const bridge = window.lumenoHost!;
    let done = false;
    window.lumenoHost = {
      ...bridge,
      invoke: async (command, args = {}) => {
        if (!done && when(command, args)) {
          done = true;
          await beside();
        }
        return bridge.invoke(command, args);
      },
    };
  }

  it("keeps a new item in the cache when a running pass loads a snapshot between storing and queueing it", async () => {
    await syncAll();
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId, title: "刚保存" });
    let snapshots = 0;
    besideHostCommand(
      (command) => command === "local_db_enqueue_mutation",
      async () => {
        snapshots += 1;
        await bootstrapWorkspace(state.personalWorkspaceId);
      },
    );
    await storeAndQueueChange(item, 0);
    expect(snapshots).toBe(1);
    expect((await cachedItems()).map((cached) => cached.id)).toEqual([item.id]);
  });

  it("sends a change queued while its item's batch is in the air after that batch, not under its operation", async () => {
    const item = await storeAndQueue({ title: "初稿" });
    let changed = false;
    const restore = interceptRequests(async (path, forward) => {
      if (path === "/api/v1/sync/mutations" && !changed) {
        changed = true;
        await enqueueDesktopMutation({ ...item, title: "终稿" }, 0);
      }
      return forward();
    });
    await syncAll();
    restore();
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(await client.remote("GET", `/playbooks/${item.id}`)).toMatchObject({ title: "终稿", version: 2 });
  });

  it("lets a change wait while a batch is marked in flight, so the host never drops it", async () => {
    const item = await storeAndQueue({ title: "初稿" });
    let change: Promise<void> = Promise.resolve();
    // The change starts as the mark is sent; without waiting its turn it would
    // read the record as queued and write over it once the mark has landed.
    besideHostCommand(
      (command, args) => command === "local_db_update_outbox" && args.status === "in_flight",
      async () => {
        change = enqueueDesktopMutation({ ...item, title: "终稿" }, 0);
        await new Promise((resolve) => setTimeout(resolve, 50));
      },
    );
    await syncAll();
    await change;
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(await client.remote("GET", `/playbooks/${item.id}`)).toMatchObject({ title: "终稿", version: 2 });
  });

  it("builds a change read before its item's earlier change came back applied on the version that change made", async () => {
    const item = await storeAndQueue({ title: "初稿" });
    // Read before the pass (version 0), queued only once the pass has applied
    // the first change and removed its record.
    const change = { ...item, title: "终稿" };
    await syncAll();
    expect(await outboxRecords()).toEqual([]);
    await storeAndQueueChange(change);
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect((await client.remote("GET", "/sync/bootstrap?workspace_id=" + state.personalWorkspaceId)).items).toMatchObject([
      { id: item.id, title: "终稿", version: 2 },
    ]);
  });

  it("builds a change made after a lost answer on the version the lost batch made: no copy, the last text wins", async () => {
    const item = await storeAndQueue({ title: "初稿" });
    client.service.server.app.faults.update({ answer_loss_rates: { "/sync/mutations": 1 } });
    await syncAll();
    expect(state.syncState).toBe("offline");
    expect(await outboxRecords()).toMatchObject([{ status: "in_flight", attempts: 1, lastError: "服务端暂时不可用" }]);

    client.service.server.app.faults.update({ answer_loss_rates: {} });
    await enqueueDesktopMutation({ ...shown(item.id), title: "终稿" });
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect((await cachedItems()).map((cached) => cached.title)).toEqual(["终稿"]);
    expect(await client.remote("GET", `/playbooks/${item.id}`)).toMatchObject({ title: "终稿", version: 2 });
  });

  it("holds back a change whose earlier change of the same item was left unsettled by a failed batch", async () => {
    const item = await storeAndQueue({ title: "初稿" });
    client.service.server.app.faults.update({ failure_rates: { "/sync/mutations": 1 } });
    await syncAll();
    client.service.server.app.faults.update({ failure_rates: {} });
    for (let index = 0; index < 100; index += 1) await storeAndQueue({ title: `条目 ${index}` });
    await loadLocalResources();
    await enqueueDesktopMutation({ ...shown(item.id), title: "终稿" });

    // The first batch (the item's first change and 99 others) fails again; the
    // second holds the item's later change, which builds on the first.
    let batches = 0;
    const restore = interceptRequests(async (path, forward) =>
      path === "/api/v1/sync/mutations" && ++batches === 1
        ? new Response(JSON.stringify({ message: "服务端暂时不可用", code: "INJECTED_FAULT" }), { status: 503 })
        : forward(),
    );
    await syncAll();
    restore();
    expect(batches).toBe(2);
    expect(sentOperations(mutationRequests().at(-1)!)).toHaveLength(1);

    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(state.resources).toHaveLength(101);
    expect(await client.remote("GET", `/playbooks/${item.id}`)).toMatchObject({ title: "终稿", version: 2 });
  });

  it("settles the rest of a batch when fetching one applied item fails, and shows the new versions at once", async () => {
    const unfetched = await storeAndQueue({ title: "取不回" });
    const fetched = await storeAndQueue({ title: "取得回" });
    await loadLocalResources();
    const restore = interceptRequests(async (path, forward) =>
      path === `/api/v1/playbooks/${unfetched.id}`
        ? new Response(JSON.stringify({ message: "服务端暂时不可用", code: "INJECTED_FAULT" }), {
            status: 503,
            headers: { "Content-Type": "application/json" },
          })
        : forward(),
    );
    await expect(syncAll()).rejects.toMatchObject({ status: 503 });
    restore();
    expect(await outboxRecords()).toMatchObject([{ entityId: unfetched.id, status: "in_flight" }]);
    // The pass failed before reloading the cache; what is shown has followed.
    expect(shown(fetched.id)).toMatchObject({ version: 1, workspace_id: state.personalWorkspaceId });

    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(shown(unfetched.id)).toMatchObject({ version: 1 });
  });

  it("replaces the queued change of an item still shown under the temporary workspace id", async () => {
    const item = await storeAndQueue({ title: "离线初稿" });
    await loadLocalResources();
    // The pass moves the queued change to the real id, then fails before the
    // cache is shown again.
    client.service.server.app.faults.update({ failure_rates: { "/sync/bootstrap": 1 } });
    await expect(syncAll()).rejects.toThrow();
    client.service.server.app.faults.update({ failure_rates: {} });
    expect(shown(item.id).workspace_id).toBe("personal");

    await enqueueDesktopMutation({ ...shown(item.id), title: "离线终稿" });
    expect(await outboxRecords()).toHaveLength(1);
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect((await cachedItems()).map((cached) => cached.title)).toEqual(["离线终稿"]);
  });
});
