// Launcher keystrokes with 5,000 and 50,000 items, in the real web view:
// real key presses (xdotool) into #launcher-search, each timed inside the
// page from the keydown event's dispatch until the DOM holds the new
// results (the input event handled: searching and redrawing) — against the
// 16 ms frame budget of a 60 Hz display — and until the end of the first
// frame after that (a message posted from that frame's animation-frame
// callback runs once its style, layout and paint are done). The frame
// figure's baseline is the same keys typed into a bare field laid over the
// page, with no handler: only the field itself changes, so it shows what
// painting any change costs in this display. (The keydown's own timeStamp
// comes from another clock in this web view, sometimes later than the
// handler's time, so the page's clock is read instead.)
// Each query is typed and erased again key by key; after every key the
// result count must equal the search run here over the service's items.
// Then the search index: built in the page for every cached item, against
// the plain cache load (the host's list, parsed) and against 1 s.
// Prints, per library size and query:
//   keystroke (N items, QUERY): VALUE ms (baseline 16.0 ms, ratio R.RRx, goal <= 1.0x), and its 90th percentile
//   keystroke to the next frame (N items, QUERY): VALUE ms (baseline VALUE ms, ratio R.RRx, goal <= 1.25x), and its 90th percentile
// and per size: search index build (N items): VALUE ms (baseline VALUE ms, ratio R.RRx, goal <= 1.5x)
//               search index build against 1 s (N items): VALUE ms (baseline 1000.0 ms, ratio R.RRx, goal <= 1.0x)
import { build } from "esbuild";
import { afterAll, expect, it } from "vitest";

import { esbuildPinyinReadings } from "../../client/pinyin-readings.mjs";
import type { Resource } from "../../client/core/library/resource-record";
import { parseQuery } from "../../client/core/search/query";
import { rankItems, searchSpace } from "../../client/core/search/rank";
import { xdotool } from "../../tests/e2e/support/page";
import { median, percentile, printFigure } from "../support/figures";
import {
  launcherResultCount,
  openLauncher,
  startBenchDesktop,
  startLibraryApp,
  type BenchDesktop,
  type LibraryApp,
} from "./support/library-app";

const FRAME_BUDGET_MS = 16;
const INDEX_BUDGET_MS = 1000;
const SIZES = [5_000, 50_000];
const QUERIES = [
  ["1 term", "release"],
  ["2 terms", "客户 回复"],
  ["3 terms", "meeting notes 12"],
  ["pinyin initials", "khhf"],
  ["typo", "relaese"],
] as const;
const ROUNDS = 2;
const KEY_ATTEMPTS = 3;
const INDEX_RUNS = 3;

const BARE_FIELD = "bench-bare-field";

// Arms a promise for the next keystroke in the field `id`. The keydown
// listener captures on the document, before the app's handlers; the input
// listener is on the window, so it runs after the field's own input
// handler has redrawn the results.
const RECORDER = `window.__benchArm = (id) => {
  window.__benchKeystroke = new Promise((resolve) => {
    let down = null;
    const onKeydown = (event) => { if (event.target.id === id) down = performance.now(); };
    const onInput = (event) => {
      if (event.target.id !== id || down === null) return;
      document.removeEventListener("keydown", onKeydown, true);
      window.removeEventListener("input", onInput);
      const handled = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve({ down, handled, painted: performance.now() });
        channel.port2.postMessage(null);
      });
    };
    document.addEventListener("keydown", onKeydown, true);
    window.addEventListener("input", onInput);
  });
};`;

const KEY_NAMES: Record<string, string> = { " ": "space" };

interface Keystroke {
  down: number;
  handled: number;
  painted: number;
}

let desktop: BenchDesktop | undefined;
let launcher: LibraryApp | undefined;

afterAll(async () => {
  await launcher?.stop();
  await desktop?.stop();
});

async function searchIndexProbe(): Promise<string> {
  const bundled = await build({
    entryPoints: ["bench/web/support/search-probe.ts"],
    bundle: true,
    format: "iife",
    target: "safari16",
    write: false,
    logLevel: "warning",
    plugins: [esbuildPinyinReadings],
  });
  return bundled.outputFiles[0]!.text;
}

// Presses one key: a character or BackSpace. A character the keyboard map
// lacks (Chinese) is typed through a keycode xdotool maps for it for a
// moment; with no delay the mapping is gone before the web view reads the key.
function pressKey(key: string): void {
  if (key === "BackSpace") xdotool("key", "BackSpace");
  else if (/^[\x21-\x7e ]$/.test(key)) xdotool("key", KEY_NAMES[key] ?? key);
  else xdotool("type", "--delay", "30", key);
}

async function measureSize(size: number): Promise<void> {
  desktop = await startBenchDesktop(size);
  try {
    launcher = await startLibraryApp(desktop);
    await measureLibrary(size, launcher, desktop);
  } finally {
    await launcher?.stop();
    await desktop.stop();
    launcher = undefined;
    desktop = undefined;
  }
}

async function measureLibrary(size: number, launcher: LibraryApp, desktop: BenchDesktop): Promise<void> {
  const { app } = launcher.running;
  const page = launcher.page;
  const items = desktop.libraryItems().map((text, index) => ({ id: String(index), ...text }) as Resource);
  expect(items.length).toBeGreaterThanOrEqual(size);
  await openLauncher(page);
  await app.execute(RECORDER);
  expect(await launcherResultCount(page)).toBe(items.length);

  // Types `query` and erases it again, `ROUNDS` times, into the field `id`;
  // `check` runs after each key with the text the field should hold.
  const typeRounds = async (id: string, query: string, check: (text: string) => Promise<void>): Promise<Keystroke[]> => {
    const strokes: Keystroke[] = [];
    // A character typed through a borrowed keycode is now and then lost
    // (the mapping changes back before the web view reads it): when nothing
    // arrived and the field is as it was, the key is pressed again.
    const press = async (key: string, before: string, text: string) => {
      await app.execute("window.__benchArm(arguments[0])", id);
      let stroke: Keystroke | null = null;
      for (let attempt = 0; attempt < KEY_ATTEMPTS && !stroke; attempt += 1) {
        pressKey(key);
        stroke = await app.executeAsync<Keystroke | null>(
          "return await Promise.race([window.__benchKeystroke, new Promise((resolve) => setTimeout(() => resolve(null), 3000))]);",
        );
        if (!stroke && (await page.fieldValue(`#${id}`)) !== before) break;
      }
      if (!stroke) throw new Error(`no keystroke came for ${JSON.stringify(key)}; the field holds ${JSON.stringify(await page.fieldValue(`#${id}`))}`);
      strokes.push(stroke);
      expect(await page.fieldValue(`#${id}`)).toBe(text);
      await check(text);
    };
    const characters = [...query];
    for (let round = 0; round < ROUNDS; round += 1) {
      for (let length = 1; length <= characters.length; length += 1) {
        await press(characters[length - 1]!, characters.slice(0, length - 1).join(""), characters.slice(0, length).join(""));
      }
      for (let length = characters.length - 1; length >= 0; length -= 1) {
        await press("BackSpace", characters.slice(0, length + 1).join(""), characters.slice(0, length).join(""));
      }
    }
    return strokes;
  };

  const expectedCounts = new Map<string, number>();
  const space = searchSpace(items);
  const expectedCount = (text: string) => {
    if (!expectedCounts.has(text)) {
      const query = parseQuery(text);
      const empty = query.terms.length === 0 && query.tags.length === 0 && query.kind === null;
      expectedCounts.set(text, empty ? items.length : rankItems(space, null, query).ranked.length);
    }
    return expectedCounts.get(text)!;
  };
  const launcherStrokes: Keystroke[][] = [];
  for (const [, query] of QUERIES) {
    launcherStrokes.push(
      await typeRounds("launcher-search", query, async (text) => {
        expect(await launcherResultCount(page)).toBe(expectedCount(text));
      }),
    );
  }
  await app.execute(`const field = document.createElement("input");
    field.id = "${BARE_FIELD}";
    field.style.cssText = "position: fixed; left: 24px; bottom: 24px; z-index: 10";
    document.body.append(field);
    field.focus();`);
  const bareStrokes: Keystroke[] = [];
  for (const [, query] of QUERIES) bareStrokes.push(...(await typeRounds(BARE_FIELD, query, async () => undefined)));
  const barePainted = bareStrokes.map((stroke) => stroke.painted - stroke.down);

  QUERIES.forEach(([name], index) => {
    const strokes = launcherStrokes[index]!;
    const updated = strokes.map((stroke) => stroke.handled - stroke.down);
    const painted = strokes.map((stroke) => stroke.painted - stroke.down);
    const label = `${size} items, ${name}`;
    printFigure(`keystroke (${label})`, median(updated), FRAME_BUDGET_MS, "ms", "<= 1.0x");
    printFigure(`keystroke (${label}, 90th percentile)`, percentile(updated, 0.9), FRAME_BUDGET_MS, "ms", "<= 1.0x");
    printFigure(`keystroke to the next frame (${label})`, median(painted), median(barePainted), "ms", "<= 1.25x");
    printFigure(
      `keystroke to the next frame (${label}, 90th percentile)`,
      percentile(painted, 0.9),
      percentile(barePainted, 0.9),
      "ms",
      "<= 1.25x",
    );
  });

  const probe = await searchIndexProbe();
  const loads: number[] = [];
  const builds: number[] = [];
  for (let run = 0; run < INDEX_RUNS; run += 1) {
    await app.execute(probe);
    const measured = await app.executeAsync<{ load: number; build: number; items: number }>(
      "return await window.__benchSearchIndex.build();",
    );
    expect(measured.items).toBe(items.length);
    loads.push(measured.load);
    builds.push(measured.build);
  }
  printFigure(`search index build (${size} items)`, median(builds), median(loads), "ms", "<= 1.5x");
  printFigure(`search index build against 1 s (${size} items)`, median(builds), INDEX_BUDGET_MS, "ms", "<= 1.0x");
}

it.each(SIZES)("keystroke with %i items", measureSize);
