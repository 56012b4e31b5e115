// The window shortcut on a real X server with a window manager: real key
// presses toggle the real app's window, and the commands behind the settings
// view answer through the bridge.
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { appBinary, dataDirectory, freshDataHome } from "./support/app";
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
import { useDesktop } from "./support/suite";
import { AppSession } from "./support/webdriver";

const DEFAULT = "CmdOrCtrl+Shift+Space";
// An X11 session has global shortcuts; the build folder is not on PATH, so
// the toggle command names the file.
const record = (shortcut: string, registered: boolean) => ({
  ok: {
    shortcut,
    default_shortcut: DEFAULT,
    enabled: shortcut !== "",
    registered,
    available: true,
    toggle_command: `${appBinary} --toggle`,
  },
});

useDesktop();

// The app on `dataHome`, and its X window.
async function startApp(dataHome: string): Promise<{ app: AppSession; window: string }> {
  const known = windowsTitled("Lumeno");
  const app = await AppSession.start(appBinary, { ...process.env, XDG_DATA_HOME: dataHome });
  return { app, window: await newAppWindow(known) };
}

const shownInFront = (window: string) => () =>
  windowState(window) === "Normal" && activeWindow() === window ? true : undefined;
const hidden = (window: string) => () => (windowState(window) === "Withdrawn" ? true : undefined);

describe("the window shortcut", () => {
  const dataHome = freshDataHome();
  let app: AppSession;
  let window: string;

  beforeAll(async () => {
    ({ app, window } = await startApp(dataHome));
  });
  afterAll(async () => {
    if (app) await closeApp(app, window);
  });

  it("is the default, registered at start, and toggles the window", async () => {
    expect(await hostCall(app, "desktop_get_window_shortcut")).toEqual(record(DEFAULT, true));
    await eventually("the window in front", shownInFront(window));
    press("ctrl+shift+space");
    await eventually("the window hidden", hidden(window));
    press("ctrl+shift+space");
    await eventually("the window in front again", shownInFront(window));
  });

  it("hides a minimised window, then shows, restores and focuses it", async () => {
    minimize(window);
    // xdotool waits for the unmap; the window manager records the state after it.
    await eventually("the window minimised", () => (windowState(window) === "Iconic" ? true : undefined));
    press("ctrl+shift+space");
    await eventually("the window hidden", hidden(window));
    press("ctrl+shift+space");
    await eventually("the window in front", shownInFront(window));
  });

  // The host's unit tests hold the table of unusable and reserved
  // combinations; here, that a refusal reaches the page and changes nothing.
  it("refuses a reserved shortcut and keeps the current one", async () => {
    expect(await hostCall(app, "desktop_set_window_shortcut", { shortcut: "Ctrl+Shift+V" })).toEqual({
      error: "该快捷键已被 Lumeno 的其他功能占用，请换一个组合。",
    });
    expect(await hostCall(app, "desktop_get_window_shortcut")).toEqual(record(DEFAULT, true));
  });

  it("keeps the registration when the same combination is saved in another spelling", async () => {
    expect(await hostCall(app, "desktop_set_window_shortcut", { shortcut: "  ctrl + shift + space " })).toEqual(
      record("ctrl + shift + space", true),
    );
    press("ctrl+shift+space");
    await eventually("the window hidden", hidden(window));
    press("ctrl+shift+space");
    await eventually("the window in front", shownInFront(window));
  });

  it("refuses a combination another application holds, and the old one keeps working", async () => {
    const holder = await TextTarget.start({ grab: "ctrl+alt+g" });
    try {
      expect(holder.grabFailed).toBe(false);
      expect(await hostCall(app, "desktop_set_window_shortcut", { shortcut: "Ctrl+Alt+G" })).toEqual({
        error: "快捷键不可用，可能已被其他应用占用：Ctrl+Alt+KeyG is already taken by another application",
      });
    } finally {
      await holder.close();
    }
    press("ctrl+shift+space");
    await eventually("the window hidden", hidden(window));
    press("ctrl+shift+space");
    await eventually("the window in front", shownInFront(window));
  });

  it("moves to a new shortcut and lets the old combination go", async () => {
    expect(await hostCall(app, "desktop_set_window_shortcut", { shortcut: "Alt+Shift+KeyL" })).toEqual(
      record("Alt+Shift+KeyL", true),
    );
    // The old combination no longer toggles: only the new press hides.
    press("ctrl+shift+space");
    press("alt+shift+l");
    await eventually("the window hidden", hidden(window));
    press("alt+shift+l");
    await eventually("the window in front", shownInFront(window));

    const other = await TextTarget.start({ grab: "ctrl+shift+space" });
    expect(other.grabFailed).toBe(false);
    await other.close();
  });

  it("keeps the chosen shortcut across a restart", async () => {
    await closeApp(app, window);
    ({ app, window } = await startApp(dataHome));
    expect(await hostCall(app, "desktop_get_window_shortcut")).toEqual(record("Alt+Shift+KeyL", true));
    press("alt+shift+l");
    await eventually("the window hidden", hidden(window));
    press("alt+shift+l");
    await eventually("the window in front", shownInFront(window));
  });

  it("switches off, and stays off after a restart", async () => {
    expect(await hostCall(app, "desktop_set_window_shortcut", { shortcut: "  " })).toEqual(record("", false));
    expect(await hostCall(app, "desktop_get_window_shortcut")).toEqual(record("", false));
    await closeApp(app, window);
    ({ app, window } = await startApp(dataHome));
    expect(await hostCall(app, "desktop_get_window_shortcut")).toEqual(record("", false));
  });

  it("reads a stored value that became unusable as the default, and registers that", async () => {
    await closeApp(app, window);
    const database = join(dataDirectory(dataHome), "lumeno.sqlite3");
    execFileSync("sqlite3", [
      database,
      "UPDATE desktop_preferences SET value = 'Ctrl+Shift+V' WHERE key = 'window_toggle_shortcut'",
    ]);
    ({ app, window } = await startApp(dataHome));
    expect(await hostCall(app, "desktop_get_window_shortcut")).toEqual(record(DEFAULT, true));
    press("ctrl+shift+space");
    await eventually("the window hidden", hidden(window));
    press("ctrl+shift+space");
    await eventually("the window in front", shownInFront(window));
  });

  it("leaves a second instance without the window shortcut, which it reports on standard error", async () => {
    const second = spawn(appBinary, [], { env: { ...process.env, XDG_DATA_HOME: freshDataHome() } });
    let stderr = "";
    second.stderr.on("data", (chunk) => (stderr += chunk));
    try {
      await eventually("the diagnostics", () => (/window shortcut is unavailable.*\n/.test(stderr) ? true : undefined));
      expect(stderr).toContain(
        "desktop window shortcut is unavailable: register desktop window shortcut: " +
          "Ctrl+Shift+Space is already taken by another application\n",
      );
      // The insertion shortcut is taken only while a text is armed.
      expect(stderr).not.toContain("insertion shortcut");
      expect(second.exitCode).toBeNull();
    } finally {
      second.kill();
    }
  });
});
