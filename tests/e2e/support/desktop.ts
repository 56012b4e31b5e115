// The X11 desktop around the app under test: a window manager, key presses,
// window states, and a text field to type into.
import { execFileSync, spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { buildDir } from "./app";
import type { AppSession } from "./webdriver";

export const textTargetBinary = join(buildDir, "lumeno-text-target");

function run(command: string, args: string[]): string {
  return execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
}

// Polls `probe` until it answers a value other than undefined; fails after a
// generous bound. For effects that come from other processes.
export async function eventually<T>(what: string, probe: () => T | undefined | Promise<T | undefined>,
                                    timeoutMs = 10_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A running EWMH window manager, as users have one: openbox, unless one runs.
export class WindowManager {
  private constructor(private readonly process: ChildProcess | undefined) {}

  // Openbox now and then fails to open a display that has just come up
  // ("Failed to open the display") and exits; it is started again then, and
  // a failure names what it printed.
  static async start(): Promise<WindowManager> {
    if (WindowManager.running()) return new WindowManager(undefined);
    let output = "";
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      const openbox = spawn("openbox", [], { stdio: ["ignore", "ignore", "pipe"] });
      openbox.stderr!.on("data", (chunk: Buffer) => void (output += chunk.toString()));
      let exited = false;
      openbox.once("exit", () => void (exited = true));
      const up = await eventually(
        "the window manager",
        () => (WindowManager.running() ? true : exited ? false : undefined),
        30_000,
      ).catch(() => false);
      if (up) return new WindowManager(openbox);
      if (!exited) openbox.kill();
    }
    throw new Error(`timed out waiting for the window manager; openbox said: ${output.trim() || "nothing"}`);
  }

  // A window manager that died leaves its root property behind; a live one's
  // check window names itself.
  private static running(): boolean {
    try {
      const check = /window id # (0x[0-9a-f]+)/.exec(run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]))?.[1];
      return check !== undefined && run("xprop", ["-id", check, "_NET_SUPPORTING_WM_CHECK"]).includes(check);
    } catch {
      return false;
    }
  }

  async stop(): Promise<void> {
    if (!this.process) return;
    const exited = new Promise((resolve) => this.process!.once("exit", resolve));
    this.process.kill();
    await exited;
  }
}

// Presses and releases a combination as the user would (xdotool names, e.g.
// "ctrl+shift+space").
export function press(combination: string): void {
  run("xdotool", ["key", combination]);
}

export type WindowState = "Normal" | "Iconic" | "Withdrawn";

// The ICCCM state the window manager gives `window`.
export function windowState(window: string): WindowState {
  const state = run("xprop", ["-id", window, "WM_STATE"]);
  if (/window state: Normal/.test(state)) return "Normal";
  if (/window state: Iconic/.test(state)) return "Iconic";
  return "Withdrawn";
}

export function activeWindow(): string {
  try {
    return run("xdotool", ["getactivewindow"]);
  } catch {
    return "";
  }
}

export function minimize(window: string): void {
  run("xdotool", ["windowminimize", "--sync", window]);
}

// Closes the app and waits until the X server has let its connection go,
// with the last of its windows (the toolkit's hidden leader): until then the
// next app could get the same window ids.
export async function closeApp(app: AppSession, window: string): Promise<void> {
  const pid = /= (\d+)/.exec(run("xprop", ["-id", window, "_NET_WM_PID"]))?.[1];
  await app.close();
  if (pid) await eventually("the app's windows gone", () => (windowsOf(pid).length > 0 ? undefined : true));
}

function windowsOf(pid: string): string[] {
  try {
    return run("xdotool", ["search", "--pid", pid]).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

// The app's top-level window among the windows titled `title` that are not
// in `known` (the toolkit also makes a small hidden leader window).
export async function newAppWindow(known: Set<string>, title = "Lumeno"): Promise<string> {
  return eventually("the app window", () => {
    for (const id of windowsTitled(title)) {
      if (known.has(id)) continue;
      if (/Width: (\d{3,})/.test(run("xwininfo", ["-id", id]))) return id;
    }
    return undefined;
  });
}

export function windowsTitled(title: string): Set<string> {
  for (let attempt = 1; ; attempt += 1) {
    const found = spawnSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" });
    // A window that goes away during the search fails it with an X error,
    // which must not read as "no such window": search again.
    if (found.stderr.includes("X Error") && attempt < 20) continue;
    return new Set(found.stdout.split("\n").filter(Boolean));
  }
}

// A window with one text field; everything typed into it can be read back.
export class TextTarget {
  private constructor(
    private readonly process: ChildProcess,
    private readonly output: string,
    readonly window: string,
    readonly grabFailed: boolean,
  ) {}

  // `grab`: a combination the target holds system-wide, e.g. "ctrl+alt+g".
  static async start(options: { title?: string; grab?: string } = {}): Promise<TextTarget> {
    const output = join(mkdtempSync(join(tmpdir(), "lumeno-target-")), "text");
    const args = ["--output", output, "--title", options.title ?? "Lumeno text target"];
    if (options.grab) args.push("--grab", options.grab);
    const child = spawn(textTargetBinary, args, { stdio: ["ignore", "pipe", "ignore"] });
    let printed = "";
    child.stdout!.on("data", (chunk) => (printed += chunk));
    const window = await eventually("the text target", () => /window (0x[0-9a-f]+)/.exec(printed)?.[1]);
    return new TextTarget(child, output, String(parseInt(window, 16)), printed.includes("grab failed"));
  }

  text(): string {
    return readFileSync(this.output, "utf8");
  }

  // The text once it equals `expected`, or whatever it holds after a bound.
  async waitForText(expected: string): Promise<string> {
    return eventually("the typed text", () => (this.text() === expected ? expected : undefined)).catch(
      () => this.text(),
    );
  }

  activate(): void {
    run("xdotool", ["windowactivate", "--sync", this.window]);
  }

  async close(): Promise<void> {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    const exited = new Promise((resolve) => this.process.once("exit", resolve));
    this.process.kill();
    await exited;
  }
}

export type Answer = { ok: unknown } | { error: string };

// One command through the page's host bridge: its value or its error text.
export function hostCall(app: AppSession, command: string, args: Record<string, unknown> = {}): Promise<Answer> {
  return app.executeAsync<Answer>(
    `try { return { ok: await window.lumenoHost.invoke(args[0], args[1]) }; }
     catch (error) { return { error: error.message }; }`,
    command,
    args,
  );
}

// A square in the window's corner that the page recolours ten times a second;
// its colour on screen shows whether the window is still being painted.
export const PAINT_PROBE = `
  const probe = document.createElement("div");
  probe.style.cssText = "position:fixed;left:0;top:0;width:32px;height:32px;z-index:2147483647";
  document.body.append(probe);
  let frame = 0;
  setInterval(() => { frame += 1; probe.style.background = "rgb(" + (frame * 17) % 256 + ",0,128)"; }, 100);`;

// The paint probe's colour on screen in `window`.
export function probeColour(window: string): string {
  const pixel = execFileSync("import", ["-window", window, "-crop", "1x1+16+16", "txt:-"], { encoding: "utf8" });
  return /#[0-9A-Fa-f]{6}/.exec(pixel)?.[0] ?? pixel;
}
