// The window shortcut with the window hidden: from the press (XTest) to the
// launcher's search field taking keys, against a bare toggle (the bare web
// view window shown by the same kind of press, no page work) from the press
// to the window being mapped.
//
// The user's case: the window hidden on home, another application in front,
// then the shortcut. The host shows the window and tells the page, which
// switches to the launcher and focuses its search field while the window
// maps and the window manager gives it the input focus. The figure ends
// when a key has arrived in the field: lumeno_shortcut_probe presses the
// shortcut, watches the window from its own X connection and types one key
// the moment the window has the input focus; the page notes the wall-clock
// time of the field's input event. Everything but that last time is taken
// outside the page. Esc takes the page back home between runs.
// Prints: shortcut: VALUE ms (baseline VALUE ms, ratio R.RRx, goal <= 100 ms)
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";

import { buildDir } from "../../tests/e2e/support/app";
import { TextTarget, eventually, press, windowState } from "../../tests/e2e/support/desktop";
import { alternate, median, printFigure } from "../support/figures";
import { BareWebview } from "./support/bare-webview";
import { startBenchDesktop, startLibraryApp, type BenchDesktop, type LibraryApp } from "./support/library-app";

const RUNS = 9;
const APP_SHORTCUT = "ctrl+shift+space";
// The bare window's own combination: both hold theirs at the same time.
const BARE_SHORTCUT = "ctrl+alt+space";
const PROBE_KEY = "x";
const probeBinary = join(buildDir, "bench", "lumeno_shortcut_probe");

// Resolves with the wall-clock time of the search field's next input event.
const ARM_ACCEPTED = `window.__benchAccepted = new Promise((resolve) => {
  const onInput = (event) => {
    if (event.target.id !== "launcher-search") return;
    document.removeEventListener("input", onInput, true);
    resolve(performance.timeOrigin + performance.now());
  };
  document.addEventListener("input", onInput, true);
});`;

interface Probe {
  press: number;
  mapped: number;
  focused: number;
  probe: number;
}

let desktop: BenchDesktop;
let launcher: LibraryApp;
let bare: BareWebview;
let inFront: TextTarget;

beforeAll(async () => {
  desktop = await startBenchDesktop();
  launcher = await startLibraryApp(desktop);
  await atRest();
  bare = await BareWebview.start({ toggle: BARE_SHORTCUT });
  await hide(bare.window, BARE_SHORTCUT);
  inFront = await TextTarget.start({ title: "Lumeno bench: the application in front" });
});

afterAll(async () => {
  await inFront?.close();
  await bare?.stop();
  await launcher?.stop();
  await desktop?.stop();
});

async function hide(window: string, shortcut: string): Promise<void> {
  press(shortcut);
  await eventually("the window hidden", () => (windowState(window) === "Withdrawn" ? true : undefined));
}

function probe(window: string, shortcut: string, key?: string): Probe {
  const args = [window, shortcut, ...(key ? [key] : [])];
  return JSON.parse(execFileSync(probeBinary, args, { encoding: "utf8" })) as Probe;
}

// Waits until the page has drawn a frame after its last change: a run
// starts, and the bare window's run follows, with the page at rest.
async function atRest(): Promise<void> {
  await launcher.running.app.executeAsync("await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));");
}

// One press with the window hidden on home: the milliseconds until the
// window mapped and until the launcher's field took the key.
async function appRun(): Promise<{ mapped: number; accepted: number }> {
  const { app } = launcher.running;
  await app.execute(ARM_ACCEPTED);
  await hide(launcher.running.window, APP_SHORTCUT);
  inFront.activate();
  const times = probe(launcher.running.window, APP_SHORTCUT, PROBE_KEY);
  const accepted = await app.executeAsync<number>("return await window.__benchAccepted;");
  expect(await launcher.page.fieldValue("#launcher-search")).toBe(PROBE_KEY);
  press("Escape");
  await launcher.page.waitForView("home");
  await atRest();
  return { mapped: times.mapped - times.press, accepted: accepted - times.press };
}

async function bareRun(): Promise<{ mapped: number; accepted: number }> {
  inFront.activate();
  const times = probe(bare.window, BARE_SHORTCUT);
  await hide(bare.window, BARE_SHORTCUT);
  return { mapped: times.mapped - times.press, accepted: Number.NaN };
}

it("shortcut", async () => {
  const runs = await alternate(RUNS, appRun, bareRun);
  const bareMapped = median(runs.baseline.map((run) => run.mapped));
  printFigure("shortcut", median(runs.subject.map((run) => run.accepted)), bareMapped, "ms", "<= 100 ms");
  printFigure("shortcut (window mapped)", median(runs.subject.map((run) => run.mapped)), bareMapped, "ms", "none");
});
