// One launcher keystroke with a 5,000-item library, in the real web view:
// real key presses (xdotool) into #launcher-search, each timed inside the
// page from the keydown event's dispatch until the DOM holds the new
// results (the input event handled: filtering and redrawing) — the goal,
// against the 16 ms frame budget of a 60 Hz display — and until the end of
// the first frame after that (a message posted from that frame's
// animation-frame callback runs once its style, layout and paint are done).
// The frame figure's baseline is the same keys typed into a bare field laid
// over the page, with no handler: only the field itself changes, so it
// shows what painting any change costs in this display. (The keydown's own
// timeStamp comes from another clock in this web view, sometimes later
// than the handler's time, so the page's clock is read instead.)
// Prints: keystroke (5000 items): VALUE ms (baseline 16.0 ms, ratio R.RRx, goal <= 1.0x)
// and keystroke to the next frame (5000 items): VALUE ms (baseline VALUE ms, ratio R.RRx, goal none),
// each also as its 90th percentile.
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

  // Types the query and erases it again, `ROUNDS` times, into the field `id`;
  // `check` runs after each key with the query the field should hold.
  const typeRounds = async (id: string, check: (query: string) => Promise<void>): Promise<Keystroke[]> => {
    const strokes: Keystroke[] = [];
    const press = async (key: string, query: string) => {
      await app.execute("window.__benchArm(arguments[0])", id);
      xdotool("key", key);
      strokes.push(await app.executeAsync<Keystroke>("return await window.__benchKeystroke;"));
      expect(await launcher.page.fieldValue(`#${id}`)).toBe(query);
      await check(query);
    };
    for (let round = 0; round < ROUNDS; round += 1) {
      for (let length = 1; length <= QUERY.length; length += 1) {
        const typed = QUERY[length - 1]!;
        await press(KEY_NAMES[typed] ?? typed, QUERY.slice(0, length));
      }
      for (let length = QUERY.length - 1; length >= 0; length -= 1) await press("BackSpace", QUERY.slice(0, length));
    }
    return strokes;
  };

  // The page shows the results of each new query.
  const launcherStrokes = await typeRounds("launcher-search", async (query) => {
    expect(await launcherResultCount(launcher.page)).toBe(expectedCount(items, query));
  });
  await app.execute(`const field = document.createElement("input");
    field.id = "${BARE_FIELD}";
    field.style.cssText = "position: fixed; left: 24px; bottom: 24px; z-index: 10";
    document.body.append(field);
    field.focus();`);
  const bareStrokes = await typeRounds(BARE_FIELD, async () => undefined);

  const updated = launcherStrokes.map((stroke) => stroke.handled - stroke.down);
  const painted = launcherStrokes.map((stroke) => stroke.painted - stroke.down);
  const barePainted = bareStrokes.map((stroke) => stroke.painted - stroke.down);
  const library = `${LIBRARY_SIZE} items`;
  printFigure(`keystroke (${library})`, median(updated), FRAME_BUDGET_MS, "ms", "<= 1.0x");
  printFigure(`keystroke (${library}, 90th percentile)`, percentile(updated, 0.9), FRAME_BUDGET_MS, "ms", "<= 1.0x");
  printFigure(`keystroke to the next frame (${library})`, median(painted), median(barePainted), "ms", "none");
  printFigure(
    `keystroke to the next frame (${library}, 90th percentile)`,
    percentile(painted, 0.9),
    percentile(barePainted, 0.9),
    "ms",
    "none",
  );
});
