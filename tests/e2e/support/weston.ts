// A private Wayland desktop for the app under test: weston's headless
// backend on a runtime folder and socket of its own, optionally with
// Xwayland beside it as a desktop session has it.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { eventually } from "./desktop";

export class Weston {
  private constructor(
    private readonly process: ChildProcess,
    private readonly runtime: string,
    // What the app's environment takes from this desktop.
    readonly env: Record<string, string>,
  ) {}

  static async start({ xwayland }: { xwayland: boolean }): Promise<Weston> {
    const runtime = mkdtempSync(join(tmpdir(), "lumeno-weston-"));
    const socket = "lumeno-wayland";
    const log = join(runtime, "weston.log");
    const weston = spawn(
      "weston",
      ["--backend=headless-backend.so", `--socket=${socket}`, "--idle-time=0", `--log=${log}`,
       ...(xwayland ? ["--xwayland"] : [])],
      { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: "ignore" },
    );
    let exited = false;
    weston.once("exit", () => void (exited = true));
    const said = () => (existsSync(log) ? readFileSync(log, "utf8") : "");
    const failed = () => {
      throw new Error(`weston ended at start; its log:\n${said()}`);
    };
    await eventually("the Wayland socket", () => (existsSync(join(runtime, socket)) ? true : exited ? failed() : undefined));
    const env: Record<string, string> = { XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: socket, GDK_BACKEND: "wayland" };
    if (xwayland) {
      // Weston names the display once Xwayland's socket listens; the server
      // itself starts when the first X11 client connects.
      env.DISPLAY = await eventually(
        "Xwayland's display",
        () => /xserver listening on display (:\d+)/.exec(said())?.[1] ?? (exited ? failed() : undefined),
      );
    }
    return new Weston(weston, runtime, env);
  }

  async stop(): Promise<void> {
    if (this.process.exitCode === null) {
      const exited = new Promise((resolve) => this.process.once("exit", resolve));
      this.process.kill();
      await exited;
    }
    rmSync(this.runtime, { recursive: true, force: true });
  }
}
