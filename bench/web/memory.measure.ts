// Resident memory (VmRSS) of the app's process and of its WebKit web
// process on the home view with a 5,000-item library, after the first sync
// and a short settling time; the bare web view window on the app's start
// document (its sign-in view, no bridge, no library) is the baseline. The
// app runs under WebDriver (--automation), as every web view benchmark does.
// Prints three figures: the host process, the web process and their sum.
// Then the search index: the web process on home with 5,000 and 50,000
// items, before the launcher's first search and after a search that every
// item was prepared for, back on home.
import { afterAll, beforeAll, expect, it } from "vitest";

import { press } from "../../tests/e2e/support/desktop";
import { typeText, until } from "../../tests/e2e/support/page";
import { alternate, median, printFigure } from "../support/figures";
import { BareWebview } from "./support/bare-webview";
import { residentKiB, webProcessOf } from "./support/processes";
import {
  cachedItemCount,
  launcherResultCount,
  openLauncher,
  startBenchDesktop,
  startLibraryApp,
  LIBRARY_SIZE,
  type BenchDesktop,
} from "./support/library-app";

const RUNS = 3;
const SETTLE_MS = 3000;

interface Resident {
  host: number;
  web: number;
}

const INDEX_SIZES = [5_000, 50_000];
// Four letters no item has: every item is searched, with and without typing mistakes.
const UNMATCHED_QUERY = "qzxj";

let desktop: BenchDesktop | undefined;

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
  const launcher = await startLibraryApp(desktop!);
  try {
    await settle();
    const resident = residentOf(launcher.pid);
    expect(await cachedItemCount(launcher.running)).toBe(desktop!.libraryItems().length);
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

it.each(INDEX_SIZES)("memory with the search index, %i items", async (size) => {
  await desktop?.stop();
  desktop = await startBenchDesktop(size);
  const launcher = await startLibraryApp(desktop);
  try {
    const web = webProcessOf(launcher.pid);
    await settle();
    const without = residentKiB(web);
    await openLauncher(launcher.page);
    typeText(UNMATCHED_QUERY);
    await until("no results", async () =>
      (await launcher.page.fieldValue("#launcher-search")) === UNMATCHED_QUERY && (await launcherResultCount(launcher.page)) === 0
        ? true
        : undefined,
    );
    press("Escape");
    await launcher.page.waitForView("home");
    await settle();
    const withIndex = residentKiB(web);
    printFigure(`memory, web process with the search index (${size} items)`, withIndex / 1024, without / 1024, "MiB", "<= 1.25x");
  } finally {
    await launcher.stop();
  }
});
