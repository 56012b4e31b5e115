// Insertion into real applications on a real X server with a window manager:
// xterm running bash, where Ctrl+Shift+V is paste and any line break runs a
// line, and a Chromium page, where Enter sends a chat message.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { appBinary, freshDataHome } from "./support/app";
import { activeWindow, closeApp, eventually, hostCall, newAppWindow, press, windowState, windowsTitled } from "./support/desktop";
import { ChromiumPage, XTerm, activate, clipboard } from "./support/real-targets";
import { useDesktop } from "./support/suite";
import { AppSession } from "./support/webdriver";

useDesktop();

let app: AppSession;
let window: string;

beforeAll(async () => {
  const known = windowsTitled("Lumeno");
  app = await AppSession.start(appBinary, { ...process.env, XDG_DATA_HOME: freshDataHome() });
  window = await newAppWindow(known);
});
afterAll(async () => {
  if (app) await closeApp(app, window);
});

// Puts `target` in front, then shows the app with the window shortcut, which
// records it as the application used before.
async function showAppOver(target: string): Promise<void> {
  if (windowState(window) === "Normal") {
    press("ctrl+shift+space");
    await eventually("the app hidden", () => (windowState(window) === "Withdrawn" ? true : undefined));
  }
  activate(target);
  press("ctrl+shift+space");
  await eventually("the app in front", () => (activeWindow() === window ? true : undefined));
}

function insert(text: string) {
  return hostCall(app, "desktop_insert_into_previous_app", { text });
}

describe("xterm running bash", () => {
  let term: XTerm;
  beforeAll(async () => {
    term = await XTerm.start();
  });
  afterAll(async () => {
    await term?.close();
  });

  it("keeps its Ctrl+Shift+V paste while the app runs and nothing is armed", async () => {
    clipboard.set("echo pasted >> log");
    await eventually("the clipboard set", () => (clipboard.get() === "echo pasted >> log" ? true : undefined));
    activate(term.window);
    press("ctrl+shift+v");
    // The paste arrives after a round trip to xclip; Return on an empty line
    // runs nothing.
    await eventually("the pasted command run", () => {
      press("Return");
      return term.log() === "pasted\n" ? true : undefined;
    });
    expect(activeWindow()).toBe(term.window);
  });

  it("gets a two-line insertion as one paste that runs neither line, and the clipboard back", async () => {
    clipboard.set("the user's clipboard");
    await eventually("the clipboard set", () => (clipboard.get() === "the user's clipboard" ? true : undefined));
    await showAppOver(term.window);
    expect(await insert("echo one >> log\necho two >> log")).toEqual({ ok: { automatic: true } });
    // Ctrl+T marks the log without touching the line: nothing ran before it.
    press("ctrl+t");
    await eventually("the mark", () => (term.log().includes("MARK") ? true : undefined));
    expect(term.log()).toBe("pasted\nMARK\n");
    // Both lines wait on the prompt; Return runs them.
    press("Return");
    await eventually("both lines run", () => (term.log() === "pasted\nMARK\none\ntwo\n" ? true : undefined));
    expect(clipboard.get()).toBe("the user's clipboard");
  });
});

describe("a Chromium page", () => {
  let page: ChromiumPage;
  beforeAll(async () => {
    page = await ChromiumPage.start();
  });
  afterAll(async () => {
    await page?.close();
  });

  it("gets a two-line insertion intact, with no Enter key press, and the clipboard back", async () => {
    clipboard.set("kept");
    await eventually("the clipboard set", () => (clipboard.get() === "kept" ? true : undefined));
    await page.clear();
    await showAppOver(page.window);
    const text = "第一行：你好\n\tsecond line, tabbed 🙂";
    expect(await insert(text)).toEqual({ ok: { automatic: true } });
    // The page has read the clipboard; its field takes the text a moment later.
    await eventually("the pasted text", async () => ((await page.value()) === text ? true : undefined));
    expect(await page.enterPresses()).toBe(0);
    expect(clipboard.get()).toBe("kept");
  });

  // The first character is outside the keymap: it is typed on a key mapped
  // for it just before, which the page must have taken first.
  it("gets every character of an insertion starting outside the keymap, twenty times", async () => {
    for (let run = 1; run <= 20; run += 1) {
      await page.clear();
      await showAppOver(page.window);
      expect(await insert("第一行cd"), `run ${run}`).toEqual({ ok: { automatic: true } });
      expect(await page.value(), `run ${run}`).toBe("第一行cd");
    }
  });

  // "Inserted" means the page has the text, not that the keys left.
  it("has the whole of a long single line when the insertion is reported done", async () => {
    const text = "数据abc ".repeat(200);
    await page.clear();
    await showAppOver(page.window);
    expect(await insert(text)).toEqual({ ok: { automatic: true } });
    expect((await page.value()).length).toBe(text.length);
  }, 120_000);
});
