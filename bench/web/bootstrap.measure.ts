// Bootstrap sync of a 10,000-item personal workspace in the real web view
// with the real host: the client's own snapshot load (bootstrapWorkspace,
// client/core/sync/sync.ts) bundled into the app's page, against the reference
// service on loopback, the items stored by the app's host in its database.
// Baseline: the same snapshot fetched raw in the page with the same
// headers, its bytes read and nothing else done with them. Both timed inside
// the page.
// Then, against the same baseline, the bridge's share alone: the snapshot's
// items carried to the host in a call it rejects without storing anything.
// Prints: bootstrap snapshot in the web view (10000 items, N MiB): VALUE ms (baseline VALUE ms, ratio R.RRx, goal <= 2.0x)
//         bootstrap items carried over the bridge (…): VALUE ms (baseline VALUE ms, ratio R.RRx, goal none)
import { build } from "esbuild";
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, expect, it } from "vitest";

import { DEMO_EMAIL } from "../../devserver/src/seed";
import { findUserByEmail, personalWorkspaceId } from "../../devserver/src/users";
import { openAccountSession } from "../../tests/e2e/support/signed-in-app";
import { alternate, median, printFigure } from "../support/figures";
import { cachedItemCount, startBenchDesktop, startLibraryApp, type BenchDesktop, type LibraryApp } from "./support/library-app";
import type { ProbeSession } from "./support/snapshot-probe";

const ITEMS = 10_000;
const RUNS = 5;

let desktop: BenchDesktop;
let launcher: LibraryApp;

// The probe bundled as the app's client is, with the service the app uses.
async function probeScript(serviceUrl: string): Promise<string> {
  const bundled = await build({
    entryPoints: ["bench/web/support/snapshot-probe.ts"],
    bundle: true,
    format: "iife",
    target: "safari16",
    write: false,
    logLevel: "warning",
    define: {
      __LUMENO_API_BASE_URL__: JSON.stringify(serviceUrl),
      __LUMENO_SUPPORT_EMAIL__: JSON.stringify("support@lumeno.test"),
      __LUMENO_VERSION__: JSON.stringify("0.0.0-bench"),
    },
  });
  return bundled.outputFiles[0]!.text;
}

beforeAll(async () => {
  desktop = await startBenchDesktop(ITEMS);
  launcher = await startLibraryApp(desktop);
  await launcher.running.app.execute(await probeScript(desktop.service.server.url));
});

afterAll(async () => {
  await launcher?.stop();
  await desktop?.stop();
});

it("bootstrap in the web view", async () => {
  const { app } = launcher.running;
  const service = desktop.service.server.app;
  const demo = findUserByEmail(service, DEMO_EMAIL)!;
  const workspaceId = personalWorkspaceId(service, demo.id);
  const deviceKey = `bench-${randomUUID()}`;
  const answer = await openAccountSession(desktop.service, DEMO_EMAIL, deviceKey);
  const session: ProbeSession = { accessToken: String(answer.access_token), deviceKey };

  let bytes = 0;
  const measured = await alternate(
    RUNS,
    () => app.executeAsync<number>("return await window.__benchSnapshotProbe.snapshot(args[0], args[1]);", session, workspaceId),
    async () => {
      const raw = await app.executeAsync<{ took: number; bytes: number }>(
        "return await window.__benchSnapshotProbe.raw(args[0], args[1]);",
        session,
        workspaceId,
      );
      bytes = raw.bytes;
      return raw.took;
    },
  );
  expect(await cachedItemCount(launcher.running)).toBe(desktop.libraryItems().length);
  const carried: number[] = [];
  for (let run = 0; run <= RUNS; run += 1) {
    const took = await app.executeAsync<number>(
      "return await window.__benchSnapshotProbe.carry(args[0], args[1]);",
      session,
      workspaceId,
    );
    if (run > 0) carried.push(took);
  }
  const size = `${ITEMS} items, ${(bytes / 2 ** 20).toFixed(1)} MiB`;
  const baseline = median(measured.baseline);
  printFigure(`bootstrap snapshot in the web view (${size})`, median(measured.subject), baseline, "ms", "<= 2.0x");
  printFigure(`bootstrap items carried over the bridge (${size})`, median(carried), baseline, "ms", "none");
});
