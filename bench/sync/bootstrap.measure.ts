// Bootstrap sync of a 10,000-item personal workspace by the client's own
// sync code (client/core/sync/sync.ts) in node, against the reference service
// over loopback HTTP with lumeno-host-cli as the host store, as the client
// integration tests run it. Two figures against one baseline, the same
// snapshot fetched raw over HTTP with the same headers, its bytes read and
// nothing else done with them:
// - the snapshot load (bootstrapWorkspace): fetch, parse, store in the cache;
// - a whole first sync pass (syncAll) on an empty store: workspace list,
//   snapshot, outbox, reloading the cached items. The goal is the snapshot
//   load's, the step the raw fetch matches; the pass also reads the whole
//   cache back from the host, and its figure has no goal.
// Prints: bootstrap snapshot (10000 items): VALUE ms (baseline VALUE ms, ratio R.RRx, goal <= 2.0x)
// and bootstrap first sync pass (…): … goal none
import { afterAll, beforeAll, expect, it } from "vitest";

import { authHeaders } from "../../client/core/platform/api";
import { API_BASE_URL } from "../../client/core/constants";
import { invoke } from "../../client/core/platform/host";
import { state } from "../../client/core/state";
import { bootstrapWorkspace, syncAll } from "../../client/core/sync/sync";
import { personalWorkspaceId } from "../../devserver/src/users";
import { cachedItems, startClient, type TestClient } from "../../tests/client/integration/support/client";
import { startHost } from "../../tests/client/integration/support/host";
import { alternate, median, printFigure } from "../support/figures";
import { seedLibrary } from "../support/library";

const ITEMS = 10_000;
const RUNS = 5;

let client: TestClient;
let workspaceId: string;

beforeAll(async () => {
  client = await startClient();
  const service = client.service.server.app;
  seedLibrary(service, state.user!.id, ITEMS);
  workspaceId = personalWorkspaceId(service, state.user!.id);
});

afterAll(async () => {
  await client?.stop();
});

async function timed(run: () => Promise<unknown>): Promise<number> {
  const started = performance.now();
  await run();
  return performance.now() - started;
}

let snapshotBytes = 0;
const rawSnapshot = () =>
  timed(async () => {
    const query = new URLSearchParams({ workspace_id: workspaceId });
    const response = await fetch(`${API_BASE_URL}/sync/bootstrap?${query.toString()}`, { headers: authHeaders() });
    if (!response.ok) throw new Error(`bootstrap answered ${response.status}`);
    snapshotBytes = (await response.arrayBuffer()).byteLength;
  });

// A first pass on a store of its own: a fresh lumeno-host-cli for each run.
async function firstSync(): Promise<number> {
  const host = await startHost();
  try {
    await invoke("local_db_set_account", { accountId: state.user!.id });
    const took = await timed(syncAll);
    expect(state.syncState).toBe("synced");
    expect(state.resources.length).toBe(ITEMS);
    return took;
  } finally {
    await host.stop();
  }
}

it("bootstrap", async () => {
  const snapshot = await alternate(RUNS, () => timed(() => bootstrapWorkspace(workspaceId)), rawSnapshot);
  expect((await cachedItems()).length).toBe(ITEMS);
  const name = (what: string) => `bootstrap ${what} (${ITEMS} items, ${(snapshotBytes / 2 ** 20).toFixed(1)} MiB)`;
  printFigure(name("snapshot"), median(snapshot.subject), median(snapshot.baseline), "ms", "<= 2.0x");

  const pass = await alternate(RUNS, firstSync, rawSnapshot);
  printFigure(name("first sync pass"), median(pass.subject), median(pass.baseline), "ms", "none");
});
