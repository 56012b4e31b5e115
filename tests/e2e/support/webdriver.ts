// A minimal W3C WebDriver client for WebKitWebDriver driving the real app.
import { spawn, type ChildProcess } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => resolve(typeof address === "object" && address ? address.port : 0));
    });
  });
}

async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export class AppSession {
  private constructor(
    private readonly driver: ChildProcess,
    private readonly base: string,
    private readonly printed: Buffer[],
  ) {}

  // Everything the driver and the app it launched wrote to their standard
  // streams so far.
  output(): string {
    return Buffer.concat(this.printed).toString("utf8");
  }

  // Starts WebKitWebDriver with `env` (the app inherits it) and opens a
  // session that launches `binary --automation`.
  static async start(binary: string, env: NodeJS.ProcessEnv): Promise<AppSession> {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    const printed: Buffer[] = [];
    driver.stdout!.on("data", (chunk: Buffer) => printed.push(chunk));
    driver.stderr!.on("data", (chunk: Buffer) => printed.push(chunk));
    const root = `http://127.0.0.1:${port}`;
    await waitFor("WebKitWebDriver", async () => ((await fetch(`${root}/status`)).ok ? true : undefined));
    const created = await request(root, "POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
      },
    });
    const session = new AppSession(driver, `${root}/session/${(created as { sessionId: string }).sessionId}`, printed);
    await waitFor("the start document", async () =>
      (await session.execute<string>("return document.readyState")) === "complete" ? true : undefined,
    );
    return session;
  }

  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return request(this.base, "POST", "/execute/sync", { script, args }) as Promise<T>;
  }

  // `script` is the body of an async function; its result is returned.
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    const wrapped = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${script} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ value }), (error) => done({ thrown: String(error && error.message || error) }));`;
    return (request(this.base, "POST", "/execute/async", { script: wrapped, args }) as Promise<{
      value?: T;
      thrown?: string;
    }>).then((answer) => {
      if (answer.thrown !== undefined) throw new Error(`page script threw: ${answer.thrown}`);
      return answer.value as T;
    });
  }

  url(): Promise<string> {
    return request(this.base, "GET", "/url") as Promise<string>;
  }

  title(): Promise<string> {
    return request(this.base, "GET", "/title") as Promise<string>;
  }

  navigate(url: string): Promise<unknown> {
    return request(this.base, "POST", "/url", { url });
  }

  // The page's open confirmation, alert or prompt dialog: its text, and
  // answering it as the user's OK would. Open one from a click that runs
  // after the script that caused it has returned: a script that opens a
  // dialog is cut short without its result.
  alertText(): Promise<string> {
    return request(this.base, "GET", "/alert/text") as Promise<string>;
  }

  acceptAlert(): Promise<unknown> {
    return request(this.base, "POST", "/alert/accept", {});
  }

  windowRect(): Promise<Rect> {
    return request(this.base, "GET", "/window/rect") as Promise<Rect>;
  }

  setWindowRect(rect: Partial<Rect>): Promise<Rect> {
    return request(this.base, "POST", "/window/rect", rect) as Promise<Rect>;
  }

  // Ends the session and returns once the app has ended: until then it holds
  // its global shortcuts, which the next app would fail to take. An app whose
  // teardown outlasts the wait is killed; how the app ends on its own is the
  // start-up tests' concern.
  async close(): Promise<void> {
    const launched = childrenOf(this.driver.pid);
    await request(this.base, "DELETE", "").catch(() => undefined);
    this.driver.kill();
    const ended = async () => (launched.some(alive) ? undefined : true);
    if (!(await waitFor("the app to end", ended, 10_000).catch(() => false))) {
      for (const pid of launched.filter(alive)) process.kill(pid, "SIGKILL");
      await waitFor("the app to end", ended);
    }
  }
}

// The processes whose parent is `parent`.
function childrenOf(parent: number | undefined): number[] {
  const children: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // "pid (name) state ppid ...": the name may hold blanks and parentheses.
      const fields = readFileSync(`/proc/${entry}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
      if (Number(fields[1]) === parent) children.push(Number(entry));
    } catch {
      // it ended meanwhile
    }
  }
  return children;
}

// Running, and not a zombie waiting to be reaped.
export function alive(pid: number): boolean {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "")[0] !== "Z";
  } catch {
    return false;
  }
}

async function request(root: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${root}${path}`, {
    method,
    headers: body === undefined ? undefined : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const payload = (await response.json()) as { value: unknown };
  if (!response.ok) {
    throw new Error(`WebDriver ${method} ${path}: ${response.status} ${JSON.stringify(payload.value)}`);
  }
  return payload.value;
}
