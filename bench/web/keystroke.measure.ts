// One launcher keystroke with a 5,000-item library, in the real web view:
// real key presses (xdotool) into #launcher-search, each timed inside the
// page from the keydown event to the end of the first frame after the input
// event was handled (a message posted from that frame's animation-frame
// callback runs once its style, layout and paint are done), so the figure
// covers filtering, rebuilding the page and drawing the new results. The
// baseline is the frame budget of a 60 Hz display.
// Prints: keystroke (5000 items): VALUE ms (baseline 16.0 ms, ratio R.RRx, goal <= 1.0x)
import { afterAll, beforeAll, expect, it } from "vitest";

import { xdotool } from "../../tests/e2e/support/page";
import { median, percentile, printFigure } from "../support/figures";
import {
  LIBRARY_SIZE,
  launcherResultCount,
  openLauncher,
  startBenchDesktop,
  startLibraryApp,
  type BenchDesktop,
  type LibraryApp,
  type LibraryText,
} from "./support/library-app";

const FRAME_BUDGET_MS = 16;
// Typed and erased again, key by key: from thousands of results down to a
// few and back to the whole library.
const QUERY = "release note #12";
const ROUNDS = 3;

// Arms a promise for the next keystroke in the search field. The keydown
// listener captures on the document, before the app's handlers; the input
// listener is on the window, so it runs after the field's own input
// handler has rebuilt the page.
const RECORDER = `window.__benchArm = () => {
  window.__benchKeystroke = new Promise((resolve) => {
    let down = null;
    const onKeydown = (event) => { if (event.target.id === "launcher-search") down = event.timeStamp; };
    const onInput = (event) => {
      if (event.target.id !== "launcher-search" || down === null) return;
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

let desktop: BenchDesktop;
let launcher: LibraryApp;

beforeAll(async () => {
  desktop = await startBenchDesktop();
  launcher = await startLibraryApp(desktop);
  await openLauncher(launcher.page);
  await launcher.running.app.execute(RECORDER);
});

afterAll(async () => {
  await launcher?.stop();
  await desktop?.stop();
});

// The launcher's filter: a substring of title, description, body and tags.
function expectedCount(items: readonly LibraryText[], query: string): number {
  const needle = query.trim().toLowerCase();
  return items.filter((item) =>
    [item.title, item.description, item.body, ...item.tags].join(" ").toLowerCase().includes(needle),
  ).length;
}

const KEY_NAMES: Record<string, string> = { " ": "space", "#": "numbersign" };

interface Keystroke {
  down: number;
  handled: number;
  painted: number;
}

it("keystroke", async () => {
  const { app } = launcher.running;
  const items = desktop.libraryItems();
  expect(items.length).toBeGreaterThanOrEqual(LIBRARY_SIZE);
  expect(await launcherResultCount(launcher.page)).toBe(items.length);

  const press = async (key: string, query: string): Promise<number> => {
    await app.execute("window.__benchArm()");
    xdotool("key", key);
    const stroke = await app.executeAsync<Keystroke>("return await window.__benchKeystroke;");
    // The page shows the results of the new query.
    expect(await launcher.page.fieldValue("#launcher-search")).toBe(query);
    expect(await launcherResultCount(launcher.page)).toBe(expectedCount(items, query));
    return stroke.painted - stroke.down;
  };

  const durations: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    for (let length = 1; length <= QUERY.length; length += 1) {
      const typed = QUERY[length - 1]!;
      durations.push(await press(KEY_NAMES[typed] ?? typed, QUERY.slice(0, length)));
    }
    for (let length = QUERY.length - 1; length >= 0; length -= 1) {
      durations.push(await press("BackSpace", QUERY.slice(0, length)));
    }
  }
  const name = `keystroke (${LIBRARY_SIZE} items`;
  printFigure(`${name})`, median(durations), FRAME_BUDGET_MS, "ms", "<= 1.0x");
  printFigure(`${name}, 90th percentile)`, percentile(durations, 0.9), FRAME_BUDGET_MS, "ms", "<= 1.0x");
});
