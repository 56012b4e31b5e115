// A guest's offline work survives binding to an existing account through a
// failing service: fifty items made while the service cannot be reached,
// then a merge while three requests in ten fail (and some answers of applied
// batches are lost), the user trying the bind again until it goes through.
// Once the faults stop, every item is on the service exactly once, in the
// account's workspace, the cache equals the service and the state is synced.
//
// The run draws from a seeded random source and prints the seed;
// LUMENO_SOAK_SEED=<seed> repeats the same draws.
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { afterEach, describe, expect, it, onTestFailed } from "vitest";

import { bindDesktopGuestAccount } from "../../../client/core/session/account-binding";
import { startDesktopGuest } from "../../../client/core/session/guest";
import { readOutbox, storeAndQueueChange } from "../../../client/core/sync/outbox";
import { setRenderer } from "../../../client/core/render";
import type { Resource } from "../../../client/core/library/resource-record";
import { state } from "../../../client/core/state";
import { runningSync, syncAll } from "../../../client/core/sync/sync";
import { resetState } from "../support/state";
import { callAs, PASSWORD, registeredAccount } from "./support/accounts";
import { cachedItems, newPersonalItem } from "./support/client";
import { startHost, type TestHost } from "./support/host";
import { seededRandom } from "./support/seeded-random";
import { startService, type TestService } from "./support/service";

const ITEMS = 50;
const BIND_ATTEMPTS = 40;
// Passes the account runs while the faults last, besides the hand-over's.
const PASSES_UNDER_FAULTS = 5;
const FAULTS = {
  failure_rates: { "/": 0.3 },
  answer_loss_rates: { "/sync/mutations": 0.15 },
};
// The store's flushes to disk would take most of the run.
const MEMORY_FILES = "/dev/shm";

let service: TestService | undefined;
let host: TestHost | undefined;

afterEach(async () => {
  await runningSync()?.catch(() => undefined);
  await service?.stop();
  await host?.stop();
  service = host = undefined;
});

describe("trust soak", () => {
  it("carries fifty offline items of a guest into an existing account exactly once through a failing bind", async () => {
    const seed = Number(process.env.LUMENO_SOAK_SEED ?? Math.floor(Math.random() * 2 ** 32));
    console.info(`trust soak seed ${seed} (repeat with LUMENO_SOAK_SEED=${seed})`);
    onTestFailed(() => {
      console.error(`trust soak failed with seed ${seed}: repeat with LUMENO_SOAK_SEED=${seed}`);
    });
    const pick = seededRandom(seed);
    resetState();
    localStorage.clear();
    setRenderer(() => undefined);
    service = await startService({ random: seededRandom(seed ^ 0x5eed) });
    host = await startHost({}, existsSync(MEMORY_FILES) ? MEMORY_FILES : tmpdir());
    const account = await registeredAccount(service);
    await startDesktopGuest();
    expect(state.user!.account_state).toBe("guest");

    // Made while nothing answers; now and then a pass tries and fails.
    service.routeTo("http://127.0.0.1:1");
    const made: Resource[] = [];
    for (let index = 1; index <= ITEMS; index += 1) {
      const item = newPersonalItem({ title: `离线条目 ${index}`, body: `第 ${index} 条：{{事项}}` });
      await storeAndQueueChange(item, 0);
      made.push(item);
      if (pick() < 0.2) await syncAll().catch(() => undefined);
    }
    expect(state.syncState).toBe("offline");
    expect(await readOutbox()).toHaveLength(ITEMS);

    service.routeTo(service.server.url);
    // The first bind always fails, so the user always tries again.
    await service.dev("PUT", "/faults", { ...FAULTS, failure_rates: { ...FAULTS.failure_rates, "/auth/bind": 1 } });
    let attempts = 0;
    while (state.user!.account_state === "guest") {
      attempts += 1;
      expect(attempts, "the bind goes through within a few tries").toBeLessThanOrEqual(BIND_ATTEMPTS);
      await bindDesktopGuestAccount({ action: "login", email: account.email, password: PASSWORD, mode: "merge" });
      if (attempts === 1) await service.dev("PUT", "/faults", FAULTS);
    }
    expect(attempts).toBeGreaterThan(1);
    expect(state.user!.id).toBe(account.userId);
    for (let pass = 0; pass < PASSES_UNDER_FAULTS; pass += 1) await syncAll().catch(() => undefined);
    const statuses = new Set(service.requests.map((request) => request.status));
    expect(statuses, "requests failed").toContain(503);

    await service.dev("PUT", "/faults", { failure_rates: {}, answer_loss_rates: {} });
    await runningSync()?.catch(() => undefined);
    await syncAll();
    expect(await readOutbox(), "nothing stays queued").toEqual([]);
    expect(state.syncState).toBe("synced");

    const status = await callAs(service, account, "GET", "/sync/status");
    const personal = (status.workspaces as { workspace_id: string; kind: string }[]).find((entry) => entry.kind === "personal")!;
    const snapshot = await callAs(service, account, "GET", `/sync/bootstrap?workspace_id=${personal.workspace_id}`);
    const served = snapshot.items as Resource[];
    const summary = (items: readonly Resource[]) =>
      items.map(({ id, title, body }) => ({ id, title, body })).sort((a, b) => a.id.localeCompare(b.id));
    expect(summary(served), "each item once, as made, no copies").toEqual(summary(made));
    expect(served.every((item) => item.workspace_id === personal.workspace_id)).toBe(true);
    const withVersion = (items: readonly Resource[]) =>
      items.map(({ id, body, version, workspace_id }) => ({ id, body, version, workspace_id })).sort((a, b) => a.id.localeCompare(b.id));
    expect(withVersion(await cachedItems()), "the cache equals the service").toEqual(withVersion(served));
  }, 60_000);
});
