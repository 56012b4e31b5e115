// A long run of the whole sync engine against a service that fails: a
// thousand changes of personal items while the service refuses requests,
// loses answers after acting on them, drops the live channel and expires
// cursors, and the client crashes and starts again twice on its data. Once
// the faults stop, one sync must leave the service and the local cache with
// every item once, each with its last text, and nothing queued.
//
// The run draws from a seeded random source; a failure prints the seed, and
// LUMENO_SOAK_SEED=<seed> repeats the same draws.
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { afterEach, describe, expect, it, onTestFailed, vi } from "vitest";

import type { Resource } from "../../../client/core/library/resource-record";
import { restartHost, startHost, type TestHost } from "./support/host";
import { seededRandom } from "./support/seeded-random";
import { startService, type TestService } from "./support/service";

// The store's flushes to disk would take most of the run.
const MEMORY_FILES = "/dev/shm";
const EDITS = 1000;
const RESTART_AT = [333, 666];
// Share of the edits that create an item; the rest change an existing one,
// the recently touched ones more often, so that some items change many times.
const CREATE_SHARE = 0.2;

type ClientModules = Awaited<ReturnType<typeof loadClientModules>>;

// The client as the page loads it: every module evaluated afresh, so nothing
// in memory survives from an earlier start.
async function loadClientModules() {
  vi.resetModules();
  const [state, sync, outbox, events, render, sessionStart, guest] = await Promise.all([
    import("../../../client/core/state"),
    import("../../../client/core/sync/sync"),
    import("../../../client/core/sync/outbox"),
    import("../../../client/core/sync/events"),
    import("../../../client/core/render"),
    import("../../../client/core/session/start"),
    import("../../../client/core/session/guest"),
  ]);
  render.setRenderer(() => undefined);
  sync.setSyncPassHooks({ openEventChannel: events.connectEvents });
  return { state: state.state, sync, outbox, events, sessionStart, guest };
}

// Besides these, the live channel is dropped and cursors expire in phases.
const FAULTS = {
  failure_rates: { "/sync": 0.3, "/playbooks": 0.3 },
  answer_loss_rates: { "/sync/mutations": 0.15, "/sync/delta": 0.05, "/playbooks": 0.05 },
};

let service: TestService | undefined;
let host: TestHost | undefined;
let client: ClientModules | undefined;

afterEach(async () => {
  if (client) await stopClient(client);
  await service?.stop();
  await host?.stop();
  client = service = host = undefined;
});

// What ending the process does to the client: no timer, channel or pass of
// it runs on. A pass under way loses its host and fails.
async function stopClient(stopped: ClientModules): Promise<void> {
  stopped.state.user = null;
  stopped.events.closeEventChannel();
  stopped.sync.cancelSyncRetry();
  await host!.crash();
  await stopped.sync.runningSync()?.catch(() => undefined);
}

async function restartClient(): Promise<ClientModules> {
  await stopClient(client!);
  host = await restartHost(host!);
  client = await loadClientModules();
  await client.sessionStart.initializeDesktop();
  expect(client.state.user, "the stored session survives a restart").not.toBeNull();
  return client;
}

describe("sync soak", () => {
  it("delivers a thousand changes exactly once through failures, lost answers and restarts", async () => {
    const seed = Number(process.env.LUMENO_SOAK_SEED ?? Math.floor(Math.random() * 2 ** 32));
    onTestFailed(() => {
      console.error(`sync soak failed with seed ${seed}: repeat with LUMENO_SOAK_SEED=${seed}`);
    });
    const pick = seededRandom(seed);
    service = await startService({ random: seededRandom(seed ^ 0x5eed) });
    host = await startHost({}, existsSync(MEMORY_FILES) ? MEMORY_FILES : tmpdir());
    client = await loadClientModules();
    await client.guest.startDesktopGuest();
    expect(client.state.syncState).toBe("synced");
    await service.dev("PUT", "/faults", FAULTS);

    const edits: Edits = new Map();
    for (let edit = 1; edit <= EDITS; edit += 1) {
      if (RESTART_AT.includes(edit)) await restartClient();
      if (edit % 100 === 0) {
        const phase = edit / 100;
        await service.dev("PUT", "/faults", { drop_sockets: phase % 3 === 1, expire_cursors: phase % 2 === 1 });
      }
      await makeEdit(client, edit, pick, edits);
      // Passes start beside the edits, now and then one is waited for, and
      // the live channel asks for some.
      const draw = pick();
      if (draw < 0.2) client.sync.syncAll().catch(() => undefined);
      else if (draw < 0.4) await client.sync.runningSync()?.catch(() => undefined);
      if (pick() < 0.03 && client.state.personalWorkspaceId) {
        await service.dev("POST", "/events", { type: "sync", workspace_id: client.state.personalWorkspaceId });
      }
    }
    expectFaultsMet(service);

    await service.dev("PUT", "/faults", {
      failure_rates: {},
      answer_loss_rates: {},
      drop_sockets: false,
      expire_cursors: false,
    });
    await client.sync.runningSync()?.catch(() => undefined);
    await client.sync.syncAll();
    expect(await client.outbox.readOutbox(), "nothing stays queued").toEqual([]);
    expect(client.state.syncState).toBe("synced");
    await expectDeliveredOnce(client, service, edits);
  }, 120_000);
});

// Item id → the item as each of its edits queued it, in order.
type Edits = Map<string, Resource[]>;

// Creates an item, or changes one as it is shown, as an editor would.
async function makeEdit(current: ClientModules, edit: number, pick: () => number, edits: Edits): Promise<void> {
  const { state } = current;
  const text = `第 ${edit} 次修改：{{主题}}`;
  const now = new Date().toISOString();
  const ids = [...edits.keys()];
  let item: Resource;
  if (ids.length === 0 || pick() < CREATE_SHARE) {
    item = {
      id: crypto.randomUUID(),
      workspace_id: state.personalWorkspaceId || "personal",
      kind: "prompt",
      title: `条目 ${ids.length + 1}`,
      description: "",
      body: text,
      tags: [],
      variables: [{ name: "主题", type: "text", required: false }],
      source: "personal",
      version: 0,
      etag: "",
      created_at: now,
      updated_at: now,
    };
    edits.set(item.id, []);
  } else {
    // Recent items more often: the square skews the draw toward the end.
    const id = ids[ids.length - 1 - Math.floor(pick() ** 2 * ids.length)]!;
    const shown = state.resources.find((resource) => resource.id === id);
    expect(shown, `item ${id} is still shown after ${edit - 1} edits`).toBeDefined();
    item = { ...shown!, body: text, updated_at: now };
  }
  edits.get(item.id)!.push(item);
  await current.outbox.storeAndQueueChange(item);
  state.resources = [item, ...state.resources.filter((resource) => resource.id !== item.id)];
}

// The run met every fault it was meant to meet.
function expectFaultsMet(running: TestService): void {
  const statuses = new Set(running.requests.map((request) => request.status));
  // 0: the answer was lost after the service had acted.
  for (const status of [0, 410, 503]) expect(statuses, `a request answered ${status}`).toContain(status);
  expect(running.sockets.length, "the live channel was opened again").toBeGreaterThan(1);
}

function sha256(text: string): string {
  return createHash("sha256").update(text).digest("hex");
}

async function expectDeliveredOnce(current: ClientModules, running: TestService, edits: Edits): Promise<void> {
  const { state, outbox } = current;
  const workspaceId = state.personalWorkspaceId;
  const snapshot = await running.call("GET", `/sync/bootstrap?workspace_id=${workspaceId}`, {
    token: state.accessToken,
    deviceKey: state.deviceKey,
  });
  const served = snapshot.body.items as Resource[];
  expect(served.map((item) => item.id).sort(), "one item on the service per item made, no copies").toEqual(
    [...edits.keys()].sort(),
  );
  for (const item of served) expect(item.body, `last text of ${item.id}`).toBe(edits.get(item.id)!.at(-1)!.body);

  // Each applied operation carried one edit of its item, no edit was applied
  // twice, and every version of an item came from exactly one operation.
  const hashesOfEdits = new Map<string, string>();
  for (const [id, queued] of edits) {
    for (const item of queued) {
      hashesOfEdits.set(sha256(outbox.compactJson(outbox.mutationPayload({ ...item, workspace_id: workspaceId }))), id);
    }
  }
  const applied = running.server.app.db
    .prepare("SELECT request_hash, result_json FROM applied_operations WHERE user_id = ?")
    .all(state.user!.id) as { request_hash: string; result_json: string }[];
  expect(new Set(applied.map((row) => row.request_hash)).size, "no edit applied twice").toBe(applied.length);
  const versions = new Map<string, number[]>();
  for (const row of applied) {
    const result = JSON.parse(row.result_json) as { status: string; entity_id: string; version: number };
    expect(result.status).toBe("applied");
    expect(hashesOfEdits.get(row.request_hash), "an applied operation is an edit of its item").toBe(result.entity_id);
    versions.set(result.entity_id, [...(versions.get(result.entity_id) ?? []), result.version]);
  }
  for (const item of served) {
    expect(versions.get(item.id)!.sort((a, b) => a - b), `versions of ${item.id}`).toEqual(
      Array.from({ length: item.version! }, (_, index) => index + 1),
    );
  }

  // No local item is lost: the cache holds exactly what the service holds.
  const cached = JSON.parse(String(await host!.invoke("local_db_list_playbooks"))) as Resource[];
  const summary = (items: Resource[]) =>
    items.map(({ id, body, version }) => ({ id, body, version })).sort((a, b) => a.id.localeCompare(b.id));
  expect(summary(cached)).toEqual(summary(served));
}
