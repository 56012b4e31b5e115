// Resident memory (VmRSS) of the app's process and of its WebKit web
// process on the home view with a 5,000-item library, after the first sync
// and a short settling time; the bare web view window on the app's start
// document (its sign-in view, no bridge, no library) is the baseline. The
// app runs under WebDriver (--automation), as every web view benchmark does.
// Prints three figures: the host process, the web process and their sum.
import { afterAll, beforeAll, expect, it } from "vitest";

import { alternate, median, printFigure } from "../support/figures";
import { BareWebview } from "./support/bare-webview";
import { residentKiB, webProcessOf } from "./support/processes";
import { cachedItemCount, startBenchDesktop, startLibraryApp, LIBRARY_SIZE, type BenchDesktop } from "./support/library-app";

const RUNS = 3;
const SETTLE_MS = 3000;

interface Resident {
  host: number;
  web: number;
}

let desktop: BenchDesktop;

beforeAll(async () => {
  desktop = await startBenchDesktop();
});

afterAll(async () => {
  await desktop?.stop();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

function residentOf(pid: number): Resident {
  return { host: residentKiB(pid), web: residentKiB(webProcessOf(pid)) };
}

async function appRun(): Promise<Resident> {
  const launcher = await startLibraryApp(desktop);
  try {
    await settle();
    const resident = residentOf(launcher.pid);
    expect(await cachedItemCount(launcher.running)).toBe(desktop.libraryItems().length);
    return resident;
  } finally {
    await launcher.stop();
  }
}

async function bareRun(): Promise<Resident> {
  const bare = await BareWebview.start();
  try {
    await settle();
    return residentOf(bare.pid);
  } finally {
    await bare.stop();
  }
}

it("memory", async () => {
  const runs = await alternate(RUNS, appRun, bareRun);
  const mib = (runs: Resident[], part: (run: Resident) => number) => median(runs.map(part)) / 1024;
  const parts: [string, (run: Resident) => number][] = [
    ["host process", (run) => run.host],
    ["web process", (run) => run.web],
    ["host and web process", (run) => run.host + run.web],
  ];
  for (const [name, part] of parts) {
    printFigure(`memory, ${name} (${LIBRARY_SIZE} items)`, mib(runs.subject, part), mib(runs.baseline, part), "MiB", "none");
  }
});
