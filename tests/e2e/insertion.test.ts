// Insertion into another application on a real X server with a window
// manager: the real app types into a real text field, through the insertion
// shortcut pressed for real or in one step into the window in front before.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { appBinary, freshDataHome } from "./support/app";
import {
  TextTarget,
  activeWindow,
  closeApp,
  eventually,
  hostCall,
  minimize,
  newAppWindow,
  press,
  windowState,
  windowsTitled,
} from "./support/desktop";
import { activate, clickOn, clipboard, moveWindow } from "./support/real-targets";
import { useDesktop } from "./support/suite";
import { AppSession } from "./support/webdriver";

// Latin, CJK, an emoji outside the BMP, line feeds, tabs, and characters a
// US layout types with Shift.
const TEXT = "Hello, 世界!\n\tTabbed: ünïcödé — 🙂 emoji\n第三行：完成。 \"Q\" {x}\n";
const ARMED = { ok: { shortcut: "CmdOrCtrl+Shift+V", expires_in_seconds: 20 } };

useDesktop();

async function startApp(): Promise<{ app: AppSession; window: string }> {
  const known = windowsTitled("Lumeno");
  const app = await AppSession.start(appBinary, { ...process.env, XDG_DATA_HOME: freshDataHome() });
  const window = await newAppWindow(known);
  // Outcomes of armed insertions, as the client receives them.
  await app.execute(`window.__insertResults = [];
    window.lumenoHost.listen("desktop-insert-result", (payload) => window.__insertResults.push(payload));`);
  return { app, window };
}

// The next `desktop-insert-result` the page receives.
async function nextResult(app: AppSession, timeoutMs = 10_000): Promise<unknown> {
  return eventually(
    "desktop-insert-result",
    async () => (await app.execute<unknown>("return window.__insertResults.shift() ?? null")) ?? undefined,
    timeoutMs,
  );
}

const inState = (window: string, state: string) => () => (windowState(window) === state ? true : undefined);

describe("insertion", () => {
  let app: AppSession;
  let window: string;
  let target: TextTarget;
  const extraTargets: TextTarget[] = [];

  beforeAll(async () => {
    ({ app, window } = await startApp());
  });
  beforeEach(async () => {
    target = await TextTarget.start();
  });
  afterEach(async () => {
    for (const started of [target, ...extraTargets.splice(0)]) await started.close();
  });
  afterAll(async () => {
    if (app) await closeApp(app, window);
  });

  // Hides the app, puts `target` in front, then shows the app with the window
  // shortcut, which records the target as the application used before.
  async function showAppOver(over: TextTarget): Promise<void> {
    if (windowState(window) === "Normal") {
      press("ctrl+shift+space");
      await eventually("the app hidden", inState(window, "Withdrawn"));
    }
    over.activate();
    press("ctrl+shift+space");
    await eventually("the app in front", () => (activeWindow() === window ? true : undefined));
  }

  it("reports typing as supported and ready", async () => {
    expect(await hostCall(app, "desktop_get_insert_permission_status")).toEqual({
      ok: { supported: true, ready: true, accessibility: { ready: true, message: "当前系统无需辅助功能授权，可以直接模拟键盘输入。" } },
    });
  });

  // The host's unit tests hold the table of unusable texts; here, that a
  // refusal reaches the page through both commands and nothing happens.
  it("refuses an unusable text before anything happens", async () => {
    for (const command of ["desktop_arm_insert", "desktop_insert_into_previous_app"]) {
      expect(await hostCall(app, command, { text: "a\u0000b" }), command).toEqual({
        error: "内容包含不支持的字符，请使用复制后手动粘贴。",
      });
    }
    expect(windowState(window)).toBe("Normal");
  });

  it("types into the application used before, in one step", async () => {
    await showAppOver(target);
    expect(await hostCall(app, "desktop_insert_into_previous_app", { text: TEXT })).toEqual({ ok: { automatic: true } });
    expect(await target.waitForText(TEXT)).toBe(TEXT);
    expect(windowState(window)).toBe("Withdrawn");
    expect(activeWindow()).toBe(target.window);
  });

  it("refuses one-step insertion once the window used before has closed", async () => {
    const gone = await TextTarget.start({ title: "Closed target" });
    extraTargets.push(gone);
    await showAppOver(gone);
    await gone.close();
    expect(await hostCall(app, "desktop_insert_into_previous_app", { text: "x" })).toEqual({
      error: "当前系统暂不支持一键插入，请使用复制。",
    });
    expect(windowState(window)).toBe("Normal");
  });

  it("delivers an armed text at a press of the insertion shortcut, once, and lets the shortcut go", async () => {
    clipboard.set("the user's clipboard");
    await eventually("the clipboard set", () => (clipboard.get() === "the user's clipboard" ? true : undefined));
    await showAppOver(target);
    expect(await hostCall(app, "desktop_arm_insert", { text: TEXT })).toEqual(ARMED);
    await eventually("the app hidden", inState(window, "Withdrawn"));
    target.activate();
    press("ctrl+shift+v");
    expect(await nextResult(app)).toEqual({ ok: true, message: "已插入到当前输入框；内容尚未发送。" });
    expect(await target.waitForText(TEXT)).toBe(TEXT);
    expect(windowState(window)).toBe("Withdrawn");
    expect(clipboard.get()).toBe("the user's clipboard");

    // A second press belongs to the target now: the app neither types nor comes back.
    press("ctrl+shift+v");
    press("x");
    expect(await target.waitForText(TEXT + "x")).toBe(TEXT + "x");
    expect(await app.execute<number>("return window.__insertResults.length")).toBe(0);
    expect(windowState(window)).toBe("Withdrawn");
  });

  it("drops a cancelled insertion and lets the shortcut go", async () => {
    expect(await hostCall(app, "desktop_arm_insert", { text: "never typed" })).toEqual(ARMED);
    expect(await hostCall(app, "desktop_cancel_insert")).toEqual({ ok: null });
    target.activate();
    press("ctrl+shift+v");
    press("x");
    expect(await target.waitForText("x")).toBe("x");
    expect(await app.execute<number>("return window.__insertResults.length")).toBe(0);
  });

  // The app shown from the taskbar or by a click came from somewhere else.
  it("forgets the application used before once the app is focused another way", async () => {
    await showAppOver(target);
    minimize(window);
    await eventually("the app minimised", inState(window, "Iconic"));
    activate(window);
    expect(await hostCall(app, "desktop_insert_into_previous_app", { text: "x" })).toEqual({
      error: "当前系统暂不支持一键插入，请使用复制。",
    });
    expect(target.text()).toBe("");
  });

  describe("a typing stopped part-way", () => {
    const LONG = "abcdefghij".repeat(3000);
    // Starts a one-step insertion of LONG and, once the target has the first
    // characters, answers its answer still to come (wrapped, or the async
    // function would wait for it).
    async function startTyping(): Promise<{ answer: Promise<unknown> }> {
      await showAppOver(target);
      const answer = hostCall(app, "desktop_insert_into_previous_app", { text: LONG });
      await eventually("typing under way", () => (target.text().length > 20 ? true : undefined));
      return { answer };
    }
    function stopped(answer: unknown, kind: string): number {
      const { ok } = answer as { ok: { typed: number; total: number; interruption: string; automatic: boolean } };
      expect(ok).toMatchObject({ automatic: false, interruption: kind, total: LONG.length });
      expect(ok.typed).toBeLessThan(LONG.length);
      return ok.typed;
    }

    it("stops when the focus moves, and types nothing anywhere else", async () => {
      const other = await TextTarget.start({ title: "Other target" });
      extraTargets.push(other);
      // Apart, so the click lands on the other field whatever the placement.
      moveWindow(target.window, 0, 0);
      moveWindow(other.window, 700, 500);
      const { answer } = await startTyping();
      // A click, as the user moves: a window manager may refuse other
      // activation requests while the focused window receives keys.
      clickOn(other.window);
      const typed = stopped(await answer, "focus_moved");
      expect(await target.waitForText(LONG.slice(0, typed))).toBe(LONG.slice(0, typed));
      expect(other.text()).toBe("");
      await eventually("the app back in front", () => (activeWindow() === window ? true : undefined));
    });

    it("stops at Esc", async () => {
      const { answer } = await startTyping();
      press("Escape");
      const typed = stopped(await answer, "cancelled");
      expect(await target.waitForText(LONG.slice(0, typed))).toBe(LONG.slice(0, typed));
    });
  });

  it("expires an armed insertion after 20 s and shows the window again", async () => {
    expect(await hostCall(app, "desktop_arm_insert", { text: "too late" })).toEqual(ARMED);
    await eventually("the app hidden", inState(window, "Withdrawn"));
    expect(await nextResult(app, 30_000)).toEqual({
      ok: false,
      message: "插入已超时，内容未写入。请重新点击“插入”，或使用复制。",
    });
    await eventually("the app in front", () => (activeWindow() === window ? true : undefined));
    expect(target.text()).toBe("");
  });
});

describe("an insertion shortcut held by another application", () => {
  it("refuses to arm", async () => {
    const holder = await TextTarget.start({ grab: "ctrl+shift+v" });
    try {
      expect(holder.grabFailed).toBe(false);
      const { app, window } = await startApp();
      try {
        expect(await hostCall(app, "desktop_arm_insert", { text: "x" })).toEqual({
          error: "全局快捷键不可用，可能已被其他应用占用；请使用复制。",
        });
        expect(windowState(window)).toBe("Normal");
      } finally {
        await closeApp(app, window);
      }
    } finally {
      await holder.close();
    }
  });
});
