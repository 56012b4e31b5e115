// One Lumeno per data directory, in the real app on a real X server: a later
// start hands its request to the running app and ends with 0 (`lumeno`,
// `--toggle`, `--launcher`), `--hidden` starts without a window, and with
// "keep running" on, closing the window only hides it until the app quits.
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

import { appBinary, dataDirectory, freshDataHome } from "./support/app";
import { activeWindow, eventually, hostCall, minimize, newAppWindow, windowState, windowsTitled } from "./support/desktop";
import { AppPage, until, xdotool } from "./support/page";
import { startApp } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";
import { alive } from "./support/webdriver";

const suite = useSignedInApp();
const page = new AppPage(() => suite.running);

interface Ended {
  code: number | null;
  output: string;
}

// Runs `lumeno ...args` on `dataHome` (the suite's app's by default) and
// answers how it ended and what it printed.
function laterStart(args: string[], dataHome = suite.dataHome): Promise<Ended> {
  const child = spawn(appBinary, args, { env: { ...process.env, XDG_DATA_HOME: dataHome } });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const killer = setTimeout(() => child.kill("SIGKILL"), 40_000);
  return new Promise((resolve) =>
    child.on("close", (code) => {
      clearTimeout(killer);
      resolve({ code, output });
    }),
  );
}

const inFront = (window: string) => () =>
  windowState(window) === "Normal" && activeWindow() === window ? true : undefined;
const hidden = (window: string) => () => (windowState(window) === "Withdrawn" ? true : undefined);
const execText = (command: string, args: string[]) => execFileSync(command, args, { encoding: "utf8" });
const pidOf = (window: string) => Number(/= (\d+)/.exec(execText("xprop", ["-id", window, "_NET_WM_PID"]))![1]);

describe("a later start on the running app's data directory", () => {
  it("brings the running window back in front, opens no second window and ends with 0", async () => {
    const window = suite.running.window;
    await page.waitForView("home");
    minimize(window);
    await eventually("the window minimised", () => (windowState(window) === "Iconic" ? true : undefined));
    const windows = windowsTitled("Lumeno");
    expect(await laterStart([])).toEqual({ code: 0, output: "" });
    await eventually("the window in front", inFront(window));
    expect(windowsTitled("Lumeno")).toEqual(windows);
  });

  it("opens the launcher with its search field focused with --launcher", async () => {
    await page.waitForView("home");
    expect(await laterStart(["--launcher"])).toEqual({ code: 0, output: "" });
    await page.waitForView("launcher");
    await until("the focused search field", async () => ((await page.focusedId()) === "launcher-search" ? true : undefined));
    await eventually("the window in front", inFront(suite.running.window));
  });

  it("toggles the window with --toggle, as the window shortcut does", async () => {
    const window = suite.running.window;
    expect(await laterStart(["--toggle"])).toEqual({ code: 0, output: "" });
    await eventually("the window hidden", hidden(window));
    expect(await laterStart(["--toggle"])).toEqual({ code: 0, output: "" });
    await eventually("the window in front", inFront(window));
  });

  it("refuses an unknown option without touching the running app", async () => {
    const ended = await laterStart(["--tog"]);
    expect(ended.code).toBe(2);
    expect(ended.output).toMatch(/^lumeno: unknown option: --tog\nUsage: lumeno /);
    expect(windowState(suite.running.window)).toBe("Normal");
  });
});

describe("a start with --hidden", () => {
  it("runs without showing its window until a later start shows it", async () => {
    const dataHome = freshDataHome();
    const known = windowsTitled("Lumeno");
    const child = spawn(appBinary, ["--hidden"], { env: { ...process.env, XDG_DATA_HOME: dataHome }, stdio: "ignore" });
    const ended = new Promise((resolve) => child.once("exit", resolve));
    let window = "";
    try {
      // The first start holds the data directory once its socket is there;
      // a later start before that could win the claim itself.
      await eventually("the first start's claim", () =>
        existsSync(join(dataDirectory(dataHome), "instance.sock")) ? true : undefined,
      );
      // Answered once the running app's main loop has made its window: had
      // the start shown it, it would be on screen by now.
      expect(await laterStart(["--hidden"], dataHome)).toEqual({ code: 0, output: "" });
      const mapped = [...windowsTitled("Lumeno")].filter(
        (id) => !known.has(id) && execText("xwininfo", ["-id", id]).includes("Map State: IsViewable"),
      );
      expect(mapped).toEqual([]);
      expect(await laterStart([], dataHome)).toEqual({ code: 0, output: "" });
      window = await newAppWindow(known);
      await eventually("the window in front", inFront(window));
    } finally {
      child.kill();
      await ended;
      // The X server may hand the next app the same window id.
      if (window) await eventually("the window gone", () => (windowsTitled("Lumeno").has(window) ? undefined : true));
    }
  });
});

describe("keeping the process running when the window closes", () => {
  it("hides the window on closing, keeps answering, and quits on request", async () => {
    const dataHome = freshDataHome();
    const running = await startApp(dataHome);
    const pid = pidOf(running.window);
    try {
      expect(await hostCall(running.app, "desktop_set_keep_running_in_background", { enabled: true })).toEqual({
        ok: { start_at_login: false, keep_running_in_background: true },
      });
      xdotool("windowactivate", "--sync", running.window);
      xdotool("key", "alt+F4");
      await eventually("the window hidden", hidden(running.window));
      expect(alive(pid)).toBe(true);
      expect(await laterStart([], dataHome)).toEqual({ code: 0, output: "" });
      await eventually("the window in front", inFront(running.window));

      // The process may be gone before its answer reaches the test.
      await hostCall(running.app, "desktop_quit").catch(() => undefined);
      await eventually("the process to end", () => (alive(pid) ? undefined : true));
    } finally {
      // Ends the session, and the app too if a failure left it running.
      await running.app.close();
    }
  });
});
