// The bare WebKitGTK window (bench/bare_webview.cpp) on the app's start
// document: the baseline of the shortcut and memory figures.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { buildDir } from "../../../tests/e2e/support/app";
import { eventually } from "../../../tests/e2e/support/desktop";

export const bareWebviewBinary = join(buildDir, "bench", "lumeno_bare_webview");
export const startDocumentDir = join(buildDir, "bench", "start-document");

export class BareWebview {
  private constructor(
    private readonly process: ChildProcess,
    private readonly home: string,
    // The X window id, decimal, as xdotool takes it.
    readonly window: string,
  ) {}

  get pid(): number {
    return this.process.pid!;
  }

  // `toggle`: a combination (e.g. "ctrl+alt+space") that hides and shows it.
  static async start(options: { toggle?: string } = {}): Promise<BareWebview> {
    // Web storage starts empty, as the app's does on a fresh data home.
    const home = mkdtempSync(join(tmpdir(), "lumeno-bare-"));
    const args = [startDocumentDir, ...(options.toggle ? ["--toggle", options.toggle] : [])];
    const child = spawn(bareWebviewBinary, args, {
      env: { ...process.env, XDG_DATA_HOME: home },
      stdio: ["ignore", "pipe", "inherit"],
    });
    let printed = "";
    child.stdout!.on("data", (chunk) => (printed += chunk));
    const window = await eventually("the bare web view", () => {
      if (child.exitCode !== null) throw new Error(`lumeno_bare_webview exited with ${child.exitCode}`);
      return /window (0x[0-9a-f]+)/.exec(printed)?.[1];
    });
    return new BareWebview(child, home, String(parseInt(window, 16)));
  }

  async stop(): Promise<void> {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      const exited = new Promise((resolve) => this.process.once("exit", resolve));
      this.process.kill();
      await exited;
    }
    // Its web processes end a moment after it and may still be writing.
    rmSync(this.home, { recursive: true, force: true, maxRetries: 10 });
  }
}
