// lumeno-host-cli.exe run by Wine, spoken to in JSON lines as the page's
// bridge speaks to the host: one call per line with an id, answers matched
// by id (asynchronous commands may answer after later calls).
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { rm } from "node:fs/promises";
import { userInfo } from "node:os";
import { join, resolve } from "node:path";

export const WINDOWS_BUILD = resolve(process.env.LUMENO_WINDOWS_BUILD_DIR ?? "build-windows");
export const HOST_CLI_EXE = join(WINDOWS_BUILD, "lumeno-host-cli.exe");

function winePrefix(): string {
  const prefix = process.env.WINEPREFIX;
  if (!prefix) throw new Error("WINEPREFIX is not set: run these tests through ./dev test-windows");
  return prefix;
}

// The Local AppData folder of Wine's user, as Linux sees it.
export function localAppData(): string {
  return join(winePrefix(), "drive_c", "users", userInfo().username, "AppData", "Local");
}

export function dataDirectory(): string {
  return join(localAppData(), "com.lumeno.desktop");
}

export async function removeDataDirectory(): Promise<void> {
  await rm(dataDirectory(), { recursive: true, force: true });
}

export interface Answer {
  ok?: unknown;
  error?: string;
}

export class WineHostCli {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly pending = new Map<number, (answer: Answer) => void>();
  private readonly exited: Promise<number | null>;
  private nextId = 1;
  private stderr = "";
  private buffer = "";

  constructor(env: Record<string, string> = {}) {
    this.child = spawn("wine", [HOST_CLI_EXE], { env: { ...process.env, ...env } });
    this.child.stderr.on("data", (chunk: Buffer) => (this.stderr += chunk.toString("utf8")));
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (chunk: string) => this.read(chunk));
    this.exited = new Promise((done) => this.child.on("exit", (code) => done(code)));
  }

  // An answer is a line, or a line `{"id":…,"text":LENGTH}` followed by a
  // text of LENGTH UTF-16 units (a JavaScript string's own length) and a
  // line feed.
  private read(chunk: string): void {
    this.buffer += chunk;
    for (;;) {
      const end = this.buffer.indexOf("\n");
      if (end < 0) return;
      // A text answer's own line feed ends its text.
      if (end === 0) {
        this.buffer = this.buffer.slice(1);
        continue;
      }
      const header = JSON.parse(this.buffer.slice(0, end)) as Answer & { id: number; text?: number };
      const textEnd = end + 1 + (header.text ?? 0);
      if (header.text !== undefined && this.buffer.length < textEnd) return;
      const { id, text, ...answer } = header;
      if (text !== undefined) answer.ok = this.buffer.slice(end + 1, textEnd);
      this.buffer = this.buffer.slice(header.text !== undefined ? textEnd : end + 1);
      this.pending.get(id)?.(answer);
      this.pending.delete(id);
    }
  }

  call(command: string, args: Record<string, unknown> = {}): Promise<Answer> {
    const id = this.nextId++;
    return new Promise((resolveAnswer, reject) => {
      this.pending.set(id, resolveAnswer);
      this.exited.then(() => reject(new Error(`lumeno-host-cli.exe exited before answering ${command}: ${this.stderr}`)));
      this.child.stdin.write(`${JSON.stringify({ id, command, args })}\n`);
    });
  }

  async ok(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const answer = await this.call(command, args);
    if (!("ok" in answer)) throw new Error(`${command} failed: ${answer.error}`);
    return answer.ok;
  }

  async error(command: string, args: Record<string, unknown> = {}): Promise<string> {
    const answer = await this.call(command, args);
    if (answer.error === undefined) throw new Error(`${command} succeeded: ${JSON.stringify(answer.ok)}`);
    return answer.error;
  }

  // Ends its input: it exits once every answer is out.
  async stop(): Promise<number | null> {
    this.child.stdin.end();
    return this.exited;
  }
}
