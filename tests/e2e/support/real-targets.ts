// Real applications as insertion targets: xterm running bash, and a Chromium
// page whose text field records every key press.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import WebSocket from "ws";

import { eventually, windowsTitled } from "./desktop";

async function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once("exit", r));
  child.kill();
  await exited;
}

export function activate(window: string): void {
  execFileSync("xdotool", ["windowactivate", "--sync", window], { stdio: "ignore" });
}

export function moveWindow(window: string, x: number, y: number): void {
  execFileSync("xdotool", ["windowmove", "--sync", window, String(x), String(y)], { stdio: "ignore" });
}

export function clickOn(window: string): void {
  execFileSync("xdotool", ["mousemove", "--window", window, "20", "20", "click", "1"], { stdio: "ignore" });
}

// The clipboard as other applications see it, through xclip.
export const clipboard = {
  // xclip stays behind as the owner until another client takes the clipboard.
  set(text: string): void {
    const xclip = spawn("xclip", ["-selection", "clipboard", "-i"], { stdio: ["pipe", "ignore", "ignore"], detached: true });
    xclip.stdin!.end(text);
    xclip.unref();
  },
  get(): string {
    try {
      return execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 5_000 });
    } catch {
      return "";
    }
  },
};

// xterm running an interactive bash whose Ctrl+T writes a mark to the log
// without touching the line being edited, so a test can tell what bash ran
// before it. Ctrl+Shift+V pastes the clipboard, as users set xterm up.
export class XTerm {
  private constructor(private readonly process: ChildProcess, readonly window: string, private readonly dir: string) {}

  static async start(): Promise<XTerm> {
    const dir = mkdtempSync(join(tmpdir(), "lumeno-xterm-"));
    const log = join(dir, "log");
    writeFileSync(join(dir, "bashrc"), `PS1='$ '\nbind -x '"\\C-t": "echo MARK >> ${log}"'\ncd ${dir}\n`);
    const title = `Lumeno xterm ${process.pid}-${Date.now()}`;
    const child = spawn(
      "xterm",
      [
        "-T", title, "-xrm", "XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)",
        "-e", "bash", "--noprofile", "--rcfile", join(dir, "bashrc"), "-i",
      ],
      { stdio: "ignore", env: { ...process.env, LANG: "C.UTF-8" } },
    );
    const window = await eventually("the xterm window", () => [...windowsTitled(title)][0]);
    const term = new XTerm(child, window, dir);
    activate(window);
    // bash is ready once its key binding works.
    await eventually("bash in xterm", () => {
      execFileSync("xdotool", ["key", "--window", window, "ctrl+t"]);
      return term.log().includes("MARK") ? true : undefined;
    });
    rmSync(log);
    return term;
  }

  log(): string {
    const path = join(this.dir, "log");
    return existsSync(path) ? readFileSync(path, "utf8") : "";
  }

  async close(): Promise<void> {
    await stop(this.process);
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// Chromium showing the key recorder page, read over the DevTools protocol.
export class ChromiumPage {
  private next = 0;
  private constructor(
    private readonly process: ChildProcess,
    private readonly socket: WebSocket,
    readonly window: string,
    private readonly profile: string,
  ) {}

  static async start(): Promise<ChromiumPage> {
    const profile = mkdtempSync(join(tmpdir(), "lumeno-chromium-"));
    const page = resolve("tests/e2e/support/key-recorder.html");
    const known = windowsTitled("Lumeno key recorder");
    const child = spawn(
      "chromium",
      [
        "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check", "--password-store=basic",
        "--disable-features=Translate", "--remote-debugging-port=0", `--user-data-dir=${profile}`, `--app=file://${page}`,
      ],
      { stdio: "ignore" },
    );
    const port = await eventually(
      "Chromium's DevTools port",
      () => {
        const file = join(profile, "DevToolsActivePort");
        return existsSync(file) ? readFileSync(file, "utf8").split("\n")[0] || undefined : undefined;
      },
      30_000,
    );
    const target = await eventually("the page's DevTools target", async () => {
      const list = (await (await fetch(`http://127.0.0.1:${port}/json`)).json()) as { type: string; url: string; webSocketDebuggerUrl: string }[];
      return list.find((t) => t.type === "page" && t.url.endsWith("key-recorder.html"))?.webSocketDebuggerUrl;
    }, 30_000);
    const socket = new WebSocket(target);
    await new Promise((resolveOpen, reject) => socket.once("open", resolveOpen).once("error", reject));
    const window = await eventually(
      "the Chromium window",
      () => [...windowsTitled("Lumeno key recorder")].find((id) => !known.has(id)),
      30_000,
    );
    return new ChromiumPage(child, socket, window, profile);
  }

  // The value of a page expression.
  evaluate<T>(expression: string): Promise<T> {
    const id = ++this.next;
    return new Promise((resolveValue, reject) => {
      const onMessage = (data: WebSocket.RawData) => {
        const message = JSON.parse(data.toString()) as { id?: number; result?: { result: { value: T } }; error?: unknown };
        if (message.id !== id) return;
        this.socket.off("message", onMessage);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolveValue(message.result!.result.value);
      };
      this.socket.on("message", onMessage);
      this.socket.send(JSON.stringify({ id, method: "Runtime.evaluate", params: { expression, returnByValue: true } }));
    });
  }

  value(): Promise<string> {
    return this.evaluate<string>("document.getElementById('field').value");
  }

  // Enter key presses the field has seen, with or without Shift.
  enterPresses(): Promise<number> {
    return this.evaluate<number>("window.__keys.filter((k) => k.key === 'Enter').length");
  }

  async clear(): Promise<void> {
    await this.evaluate("document.getElementById('field').value = ''; window.__keys = []; document.getElementById('field').focus()");
  }

  async close(): Promise<void> {
    this.socket.close();
    await stop(this.process);
    // Chromium's helper processes may still be writing into the profile for
    // a moment after the browser has exited: the removal tries again.
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}
