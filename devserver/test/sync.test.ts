import { createHash, randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  deletion,
  favoriting,
  mutation,
  operation,
  registeredClient,
  sendMutations,
  startGuest,
  startService,
  type Client,
} from "./support.js";

describe("workspace status and snapshots", () => {
  it("lists the personal workspace first, then Teams", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    await client.ok("POST", "/teams", { name: "Alpha" });
    const { workspaces } = await client.ok("GET", "/sync/status");
    expect(workspaces.map((w: { kind: string }) => w.kind)).toEqual(["personal", "team"]);
  });

  it("applies a new item, then serves it alone, in the snapshot and in the feed", async () => {
    const service = await startService();
    const client = await startGuest(service);
    const workspaceId = await client.personalWorkspaceId();
    const itemId = randomUUID();
    const op = mutation(workspaceId, itemId, { title: "First", tags: ["写作"] });
    const { results } = await client.ok(
      "POST",
      "/sync/mutations",
      { operations: [op] },
      { "Idempotency-Key": "sync-a" },
    );
    expect(results).toEqual([
      {
        id: op.id,
        operation_id: op.operation_id,
        status: "applied",
        entity_id: itemId,
        version: 1,
        etag: expect.any(String),
      },
    ]);

    const item = await client.call("GET", `/playbooks/${itemId}`);
    expect(item.body).toMatchObject({
      id: itemId,
      workspace_id: workspaceId,
      title: "First",
      tags: ["写作"],
      version: 1,
      etag: results[0].etag,
    });
    expect(item.headers.get("etag")).toBe(results[0].etag);

    const snapshot = await client.ok("GET", `/sync/bootstrap?workspace_id=${workspaceId}`);
    expect(snapshot.items.map((i: { id: string }) => i.id)).toEqual([itemId]);
    expect(snapshot.snapshot_token).toEqual(expect.any(String));
    const feed = await client.ok("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=0&limit=100`);
    expect(feed.events).toEqual([expect.objectContaining({ entity: "playbook", type: "upsert", entity_id: itemId })]);
    expect(feed.next_cursor).toBe(snapshot.cursor);
    expect(feed.has_more).toBe(false);
  });

  it("keeps other accounts' workspaces and items out of reach", async () => {
    const service = await startService();
    const owner = await startGuest(service);
    const stranger = await startGuest(service);
    const workspaceId = await owner.personalWorkspaceId();
    const itemId = randomUUID();
    await sendMutations(owner, [mutation(workspaceId, itemId)]);
    expect((await stranger.call("GET", `/sync/bootstrap?workspace_id=${workspaceId}`)).body.code).toBe(
      "WORKSPACE_NOT_FOUND",
    );
    expect((await stranger.call("GET", `/playbooks/${itemId}`)).status).toBe(404);
    const { results } = (await sendMutations(stranger, [mutation(workspaceId, randomUUID())])).body;
    expect(results[0]).toMatchObject({ status: "rejected", code: "WORKSPACE_NOT_FOUND" });
  });
});

describe("mutation batches", () => {
  it("replays the stored answer for a repeated Idempotency-Key and refuses the key for another batch", async () => {
    const service = await startService();
    const client = await startGuest(service);
    const workspaceId = await client.personalWorkspaceId();
    const op = mutation(workspaceId, randomUUID());
    const first = await sendMutations(client, [op], "sync-same");
    const replay = await sendMutations(client, [op], "sync-same");
    expect(replay.body).toEqual(first.body);
    expect(replay.headers.get("idempotent-replayed")).toBe("true");
    expect((await client.ok("GET", `/playbooks/${op.entity_id}`)).version).toBe(1);

    const other = await sendMutations(client, [mutation(workspaceId, randomUUID())], "sync-same");
    expect(other).toMatchObject({ status: 422, body: { code: "IDEMPOTENCY_KEY_REUSED" } });
    // An operation already applied answers applied again under a new key, without a second write.
    const again = await sendMutations(client, [op], "sync-other");
    expect(again.body.results[0]).toMatchObject({ status: "applied", version: 1 });
  });

  it("accepts the hash of the compact payload text with non-ASCII text and escapes", async () => {
    const service = await startService();
    const client = await startGuest(service);
    const workspaceId = await client.personalWorkspaceId();
    const op = mutation(workspaceId, randomUUID(), { title: '周报 "草稿"', body: "第一行\n\t{{名字}}\u0001" });
    // Written out by hand: what the client serialises and hashes.
    const text =
      `{"workspace_id":"${workspaceId}","kind":"prompt","title":"周报 \\"草稿\\"","description":"",` +
      `"body":"第一行\\n\\t{{名字}}\\u0001","variables":[{"name":"name","type":"text","required":false}],"tags":[]}`;
    op.request_hash = createHash("sha256").update(text).digest("hex").toUpperCase();
    expect((await sendMutations(client, [op])).body.results[0].status).toBe("applied");
  });

  it("answers each operation by its id: applied, hash mismatch, invalid and team-only workspaces side by side", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const workspaceId = await client.personalWorkspaceId();
    const team = await client.ok("POST", "/teams", { name: "Team" });
    const good = mutation(workspaceId, randomUUID());
    const tampered = { ...mutation(workspaceId, randomUUID()), request_hash: "0".repeat(64) };
    const noPayload = { ...mutation(workspaceId, randomUUID()), payload: undefined };
    const blankTitle = mutation(workspaceId, randomUUID(), { title: "  " });
    const teamOp = mutation(team.id, randomUUID());
    const { results } = (await sendMutations(client, [good, tampered, noPayload, blankTitle, teamOp])).body;
    const byId = Object.fromEntries(results.map((r: { id: string }) => [r.id, r]));
    expect(byId[good.id].status).toBe("applied");
    expect(byId[tampered.id]).toMatchObject({ status: "rejected", code: "REQUEST_HASH_MISMATCH" });
    expect(byId[noPayload.id]).toMatchObject({ status: "rejected", code: "INVALID_OPERATION" });
    expect(byId[blankTitle.id]).toMatchObject({ status: "rejected", code: "VALIDATION_FAILED", field: "title" });
    expect(byId[teamOp.id]).toMatchObject({ status: "rejected", code: "WORKSPACE_NOT_SYNCABLE" });
  });

  it("reports a stale base version as VERSION_CONFLICT with the current item, and applies the right one", async () => {
    const service = await startService();
    const client = await startGuest(service);
    const workspaceId = await client.personalWorkspaceId();
    const itemId = randomUUID();
    await sendMutations(client, [mutation(workspaceId, itemId, { title: "v1" })]);
    await sendMutations(client, [mutation(workspaceId, itemId, { title: "v2" }, 1)]);
    const stale = mutation(workspaceId, itemId, { title: "from v1" }, 1);
    const conflict = (await sendMutations(client, [stale])).body.results[0];
    expect(conflict).toMatchObject({
      id: stale.id,
      status: "conflict",
      code: "VERSION_CONFLICT",
      current: { title: "v2", version: 2 },
    });
    const duplicateCreate = (await sendMutations(client, [mutation(workspaceId, itemId, {}, 0)])).body.results[0];
    expect(duplicateCreate.code).toBe("VERSION_CONFLICT");
    expect(
      (await sendMutations(client, [mutation(workspaceId, itemId, { title: "v3" }, 2)])).body.results[0].version,
    ).toBe(3);
  });

  it.each([
    ["a missing Idempotency-Key", { operations: [] }, {}, 400, "IDEMPOTENCY_KEY_REQUIRED"],
    [
      "more than 100 operations",
      { operations: Array.from({ length: 101 }, () => ({})) },
      { "Idempotency-Key": "k" },
      413,
      "BATCH_TOO_LARGE",
    ],
    ["operations that are not a list", { operations: {} }, { "Idempotency-Key": "k" }, 400, "VALIDATION_FAILED"],
    ["a body that is not JSON", "{", { "Idempotency-Key": "k" }, 400, "INVALID_JSON"],
  ])("refuses a batch with %s", async (_case, body, headers, status, code) => {
    const service = await startService();
    const client = await startGuest(service);
    expect(await client.call("POST", "/sync/mutations", body, headers)).toMatchObject({
      status,
      body: { code, message: expect.any(String) },
    });
  });
});

describe("delete and favourite operations", () => {
  // A guest with one item in its personal workspace, edited up to `version`.
  async function itemAt(version: number) {
    const service = await startService();
    const client = await startGuest(service);
    const workspaceId = await client.personalWorkspaceId();
    const itemId = randomUUID();
    for (let base = 0; base < version; base += 1) {
      await sendMutations(client, [mutation(workspaceId, itemId, { title: `v${base + 1}` }, base)]);
    }
    return { service, client, workspaceId, itemId };
  }

  async function applyOne(client: Client, op: unknown) {
    return (await sendMutations(client, [op])).body.results[0];
  }

  async function feed(client: Client, workspaceId: string) {
    return (await client.ok("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=0&limit=500`)).events as {
      type: string;
      entity_id: string;
    }[];
  }

  async function snapshotIds(client: Client, workspaceId: string) {
    const { items } = await client.ok("GET", `/sync/bootstrap?workspace_id=${workspaceId}`);
    return items.map((item: { id: string }) => item.id);
  }

  it("deletes an item: applied, a delete event in the feed, gone from the snapshot and the item route", async () => {
    const { client, workspaceId, itemId } = await itemAt(2);
    const op = deletion(workspaceId, itemId, 2);
    expect(await applyOne(client, op)).toEqual({
      id: op.id,
      operation_id: op.operation_id,
      status: "applied",
      entity_id: itemId,
    });
    expect((await feed(client, workspaceId)).at(-1)).toMatchObject({ type: "delete", entity_id: itemId });
    expect(await snapshotIds(client, workspaceId)).toEqual([]);
    expect((await client.call("GET", `/playbooks/${itemId}`)).status).toBe(404);
  });

  it("answers applied for a delete of an item that never existed or is already gone, changing nothing", async () => {
    const { client, workspaceId, itemId } = await itemAt(1);
    expect(await applyOne(client, deletion(workspaceId, randomUUID(), 0))).toMatchObject({ status: "applied" });
    await applyOne(client, deletion(workspaceId, itemId, 1));
    const eventsAfterDelete = await feed(client, workspaceId);
    // Another device's delete of the same item, from the version it knew.
    expect(await applyOne(client, deletion(workspaceId, itemId, 1))).toMatchObject({
      status: "applied",
      entity_id: itemId,
    });
    expect(await feed(client, workspaceId)).toEqual(eventsAfterDelete);
  });

  it("refuses a delete from a stale base version with the current item and keeps it", async () => {
    const { client, workspaceId, itemId } = await itemAt(2);
    const stale = deletion(workspaceId, itemId, 1);
    expect(await applyOne(client, stale)).toEqual({
      id: stale.id,
      operation_id: stale.operation_id,
      status: "conflict",
      code: "VERSION_CONFLICT",
      message: expect.any(String),
      entity_id: itemId,
      current: expect.objectContaining({ id: itemId, title: "v2", version: 2 }),
    });
    expect(await snapshotIds(client, workspaceId)).toEqual([itemId]);
    expect((await feed(client, workspaceId)).map((event) => event.type)).toEqual(["upsert", "upsert"]);
  });

  it("answers a replayed delete with its stored result, without deleting again", async () => {
    const { client, workspaceId, itemId } = await itemAt(1);
    const op = deletion(workspaceId, itemId, 1);
    const first = await applyOne(client, op);
    // The item comes back from its tombstone (version 2) before the lost answer's retry.
    await sendMutations(client, [mutation(workspaceId, itemId, { title: "back" }, 2)]);
    expect(await applyOne(client, op)).toEqual(first);
    expect(await client.ok("GET", `/playbooks/${itemId}`)).toMatchObject({ title: "back", version: 3 });
  });

  it("stores a favourite without a new version, announces it as an upsert in the feed, and never conflicts", async () => {
    const { client, workspaceId, itemId } = await itemAt(2);
    const before = await client.ok("GET", `/playbooks/${itemId}`);
    for (const favorite of [true, false, true]) {
      // Base version 0: a favourite is last write wins whatever version the device saw.
      const op = favoriting(workspaceId, itemId, favorite, 0);
      expect(await applyOne(client, op)).toEqual({
        id: op.id,
        operation_id: op.operation_id,
        status: "applied",
        entity_id: itemId,
        version: 2,
        etag: before.etag,
      });
      const item = await client.call("GET", `/playbooks/${itemId}`);
      expect(item.body).toMatchObject({ favorite, version: 2, etag: before.etag, updated_at: before.updated_at });
      expect(item.headers.get("etag")).toBe(before.etag);
    }
    expect((await feed(client, workspaceId)).map((event) => event.type)).toEqual(Array(5).fill("upsert"));
    const { items } = await client.ok("GET", `/sync/bootstrap?workspace_id=${workspaceId}`);
    expect(items[0]).toMatchObject({ favorite: true, version: 2 });
    // An edit from the version before the favourite still applies, and keeps the flag.
    expect(await applyOne(client, mutation(workspaceId, itemId, { title: "v3" }, 2))).toMatchObject({
      status: "applied",
      version: 3,
    });
    expect(await client.ok("GET", `/playbooks/${itemId}`)).toMatchObject({ title: "v3", favorite: true });
  });

  it("answers applied for a favourite of a missing item or one that changes nothing, without a feed event", async () => {
    const { client, workspaceId, itemId } = await itemAt(1);
    await applyOne(client, deletion(workspaceId, itemId, 1));
    const events = await feed(client, workspaceId);
    const missing = randomUUID();
    expect(await applyOne(client, favoriting(workspaceId, missing, true))).toMatchObject({
      status: "applied",
      entity_id: missing,
    });
    expect(await applyOne(client, favoriting(workspaceId, itemId, true))).toMatchObject({ status: "applied" });
    expect(await feed(client, workspaceId)).toEqual(events);

    const kept = randomUUID();
    await sendMutations(client, [mutation(workspaceId, kept)]);
    const eventsBefore = await feed(client, workspaceId);
    expect(await applyOne(client, favoriting(workspaceId, kept, false))).toMatchObject({
      status: "applied",
      version: 1,
    });
    expect(await feed(client, workspaceId)).toEqual(eventsBefore);
  });

  it("refuses delete and favourite payloads other than their one exact shape", async () => {
    const { client, workspaceId, itemId } = await itemAt(1);
    const bad = [
      operation("delete", workspaceId, itemId, {}, 1),
      operation("delete", workspaceId, itemId, { workspace_id: randomUUID() }, 1),
      operation("delete", workspaceId, itemId, { workspace_id: workspaceId, title: "x" }, 1),
      operation("favorite", workspaceId, itemId, {}),
      operation("favorite", workspaceId, itemId, { favorite: "true" }),
      operation("favorite", workspaceId, itemId, { favorite: 1 }),
      operation("favorite", workspaceId, itemId, { favorite: null }),
      operation("favorite", workspaceId, itemId, { favorite: true, workspace_id: workspaceId }),
    ];
    const { results } = (await sendMutations(client, bad)).body;
    const refused = { status: "rejected", code: "VALIDATION_FAILED", field: "payload", message: expect.any(String) };
    expect(results).toEqual(bad.map((op) => expect.objectContaining({ id: op.id, ...refused })));
    const rename = operation("rename", workspaceId, itemId, { workspace_id: workspaceId }, 1);
    expect(await applyOne(client, rename)).toMatchObject({ status: "rejected", code: "INVALID_OPERATION" });
    expect(await client.ok("GET", `/playbooks/${itemId}`)).toMatchObject({ favorite: false, version: 1 });
  });

  it("holds deletes and favourites to the upsert's workspace rules", async () => {
    const service = await startService();
    const owner = await registeredClient(service);
    const stranger = await startGuest(service);
    const workspaceId = await owner.personalWorkspaceId();
    const strangerWorkspaceId = await stranger.personalWorkspaceId();
    const team = await owner.ok("POST", "/teams", { name: "Team" });
    const teamItem = await owner.ok("POST", "/playbooks", { workspace_id: team.id, title: "T", body: "B" });
    const itemId = randomUUID();
    await sendMutations(owner, [mutation(workspaceId, itemId)]);

    const cases: [Client, unknown, string][] = [
      [stranger, deletion(workspaceId, itemId, 1), "WORKSPACE_NOT_FOUND"],
      [stranger, favoriting(workspaceId, itemId, true), "WORKSPACE_NOT_FOUND"],
      [stranger, deletion(strangerWorkspaceId, itemId, 1), "ENTITY_ID_TAKEN"],
      [stranger, favoriting(strangerWorkspaceId, itemId, true), "ENTITY_ID_TAKEN"],
      [owner, deletion(team.id, teamItem.id, 1), "WORKSPACE_NOT_SYNCABLE"],
      [owner, favoriting(team.id, teamItem.id, true), "WORKSPACE_NOT_SYNCABLE"],
    ];
    for (const [client, op, code] of cases) {
      expect(await applyOne(client, op)).toMatchObject({ status: "rejected", code });
    }
    expect(await owner.ok("GET", `/playbooks/${itemId}`)).toMatchObject({ favorite: false, version: 1 });
    expect(await owner.ok("GET", `/playbooks/${teamItem.id}`)).toMatchObject({ favorite: false, version: 1 });
  });
});

describe("the change feed", () => {
  async function clientWithChanges(count: number, feedRetention = 1000) {
    const service = await startService({ feedRetention });
    const client = await startGuest(service);
    const workspaceId = await client.personalWorkspaceId();
    for (let i = 0; i < count; i += 1)
      await sendMutations(client, [mutation(workspaceId, randomUUID(), { title: `item ${i}` })]);
    return { service, client, workspaceId };
  }

  it("pages from the cursor with has_more until the end", async () => {
    const { client, workspaceId } = await clientWithChanges(5);
    const seen: string[] = [];
    let cursor = 0;
    let pages = 0;
    for (;;) {
      const page = await client.ok("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=${cursor}&limit=2`);
      seen.push(...page.events.map((e: { entity_id: string }) => e.entity_id));
      cursor = page.next_cursor;
      pages += 1;
      if (!page.has_more) break;
    }
    expect(pages).toBe(3);
    expect(new Set(seen).size).toBe(5);
    const tail = await client.ok("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=${cursor}&limit=2`);
    expect(tail).toMatchObject({ events: [], next_cursor: cursor, has_more: false });
  });

  it("expires a cursor older than the retained feed, or past its end, but not one at the edge", async () => {
    const { client, workspaceId } = await clientWithChanges(5, 3);
    const { cursor: head } = await client.ok("GET", `/sync/bootstrap?workspace_id=${workspaceId}`);
    const delta = (cursor: number) =>
      client.call("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=${cursor}&limit=100`);
    expect(await delta(0)).toMatchObject({ status: 410, body: { code: "CURSOR_EXPIRED" } });
    expect((await delta(head + 1)).status).toBe(410);
    const fromEdge = await delta(head - 3);
    expect(fromEdge.status).toBe(200);
    expect(fromEdge.body.events).toHaveLength(3);
  });

  it("expires every cursor while the fault is switched on", async () => {
    const { service, client, workspaceId } = await clientWithChanges(1);
    await service.dev("PUT", "/faults", { expire_cursors: true });
    expect((await client.call("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=0`)).status).toBe(410);
    await service.dev("PUT", "/faults", { expire_cursors: false });
    expect((await client.call("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=0`)).status).toBe(200);
  });
});
