// The real host store as the client's host bridge: build/lumeno-host-cli with
// a fresh data directory, reached through the app's own page script
// (host/platform/page_bridge.js), whose messages go to the CLI with an
// id added (host/bridge_message.h). The credential-store commands need a
// desktop keyring, so an in-memory stand-in answers them.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import type { HostBridge } from "../../../../client/core/platform/host";

export const HOST_CLI = resolve(process.env.LUMENO_BUILD_DIR ?? "build", "lumeno-host-cli");

export interface TestHost {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  credentials: Map<string, string>;
  dataHome: string;
  // Kills the process at once, as a crash would, and keeps its data for a
  // restart; calls still waiting and later ones fail.
  crash(): Promise<void>;
  stop(): Promise<void>;
}

export function keychainCommand(credentials: Map<string, string>, command: string, args: Record<string, unknown>): unknown {
  const account = String(args.account);
  switch (command) {
    case "desktop_keychain_get":
      return credentials.get(account) ?? null;
    case "desktop_keychain_set":
      credentials.set(account, String(args.value));
      return null;
    case "desktop_keychain_delete":
      credentials.delete(account);
      return null;
    default:
      if (!credentials.has(account)) credentials.set(account, String(args.candidate));
      return credentials.get(account);
  }
}

// Read from the source tree, as the build embeds it; runs start in the repository.
const PAGE_BRIDGE_SCRIPT = readFileSync(resolve("host/platform/page_bridge.js"), "utf8");

// The page script's `window.lumenoHost`, its messages handed to `postMessage`.
function pageBridge(postMessage: (message: string[]) => Promise<string>): HostBridge {
  const page = { webkit: { messageHandlers: { lumenoHost: { postMessage } } } } as unknown as Window;
  new Function("window", PAGE_BRIDGE_SCRIPT)(page);
  return page.lumenoHost!;
}

interface Call {
  header: { command: string; args: Record<string, unknown>; texts: [string, number][] };
  pieces: string[]; // the text arguments one after the other, in pieces
}

// The page posts the header and then the texts in pieces.
function splitCall([header, ...pieces]: string[]): Call {
  return { header: JSON.parse(header!) as Call["header"], pieces };
}

// A credential-store call answered by the stand-in, as the host would answer.
function keychainReply(credentials: Map<string, string>, { header, pieces }: Call): string {
  if (!header.command.startsWith("desktop_keychain_")) {
    return JSON.stringify({ error: `Command ${header.command} not found` });
  }
  const args = { ...header.args };
  const texts = pieces.join("");
  let at = 0;
  for (const [key, length] of header.texts) {
    args[key] = texts.slice(at, at + length);
    at += length;
  }
  return JSON.stringify({ ok: keychainCommand(credentials, header.command, args) });
}

// A bridge with the credential stand-in only, for the parts that need no store.
export function installCredentialBridge(): Map<string, string> {
  const credentials = new Map<string, string>();
  window.lumenoHost = pageBridge(async (message) => keychainReply(credentials, splitCall(message)));
  return credentials;
}

// `env` adds to the host's environment, e.g. a PATH whose `xdg-open` is a
// scripted browser. The data directory is made under `dataParent` (a memory
// file system spares long runs the disk's flushes).
export async function startHost(env: Record<string, string> = {}, dataParent = tmpdir()): Promise<TestHost> {
  if (!existsSync(HOST_CLI)) throw new Error(`${HOST_CLI} is missing: build the host first`);
  return launchHost(await mkdtemp(join(dataParent, "lumeno-host-")), new Map(), env);
}

// A new process on the data directory and keyring of a host that crashed.
export function restartHost(crashed: TestHost, env: Record<string, string> = {}): Promise<TestHost> {
  return launchHost(crashed.dataHome, crashed.credentials, env);
}

async function launchHost(
  dataHome: string,
  credentials: Map<string, string>,
  env: Record<string, string>,
): Promise<TestHost> {
  const child: ChildProcessWithoutNullStreams = spawn(HOST_CLI, [], {
    env: { ...process.env, ...env, XDG_DATA_HOME: dataHome },
  });
  const pending = new Map<number, { resolve(reply: string): void; reject(error: Error): void }>();
  let stderr = "";
  // A write racing a crash fails; the call is rejected when the exit is seen.
  child.stdin.on("error", () => undefined);
  child.stderr.on("data", (chunk: Buffer) => {
    stderr += chunk.toString();
  });
  let killed = false;
  // An answer is one JSON line, or the header {"id": N, "text": LENGTH}, a
  // line feed, LENGTH UTF-16 code units of text and a line feed; the page
  // script gets it without the final line feed, as one flat string the way
  // the web view hands it over. A long text comes in many chunks, kept apart
  // until it is whole: searching a string that grows by every chunk would
  // copy it each time.
  let output = "";
  let text: { id: number; end: number; parts: string[]; have: number } | undefined;
  const settle = (id: number, reply: string) => {
    pending.get(id)?.resolve(reply);
    pending.delete(id);
  };
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk: string) => {
    // A kill can cut the last answer short; its call fails with the exit.
    if (killed) return;
    if (text) {
      text.parts.push(chunk);
      text.have += chunk.length;
      if (text.have <= text.end) return;
      const whole = text.parts.join("");
      settle(text.id, whole.slice(0, text.end));
      output = whole.slice(text.end + 1);
      text = undefined;
    } else {
      output += chunk;
    }
    for (let cut = output.indexOf("\n"); cut >= 0; cut = output.indexOf("\n")) {
      const header = JSON.parse(output.slice(0, cut)) as { id: number; text?: number };
      const end = header.text === undefined ? cut : cut + 1 + header.text;
      if (output.length <= end) {
        text = { id: header.id, end, parts: [output], have: output.length };
        output = "";
        return;
      }
      settle(header.id, output.slice(0, end));
      output = output.slice(end + 1);
    }
  });
  let running = true;
  const exited = new Promise<void>((resolveExit) => {
    child.on("exit", () => {
      running = false;
      for (const call of pending.values()) call.reject(new Error(`lumeno-host-cli exited: ${stderr}`));
      pending.clear();
      resolveExit();
    });
  });

  let nextId = 0;
  const bridge = pageBridge((message) => {
    const call = splitCall(message);
    if (call.header.command.startsWith("desktop_keychain_")) return Promise.resolve(keychainReply(credentials, call));
    if (!running) return Promise.reject(new Error("lumeno-host-cli exited"));
    nextId += 1;
    const id = nextId;
    return new Promise((resolveCall, rejectCall) => {
      pending.set(id, { resolve: resolveCall, reject: rejectCall });
      // Written piece by piece: a long text is not copied into one string first.
      child.stdin.write(`${JSON.stringify({ id, ...call.header })}\n`);
      for (const piece of call.pieces) child.stdin.write(piece);
    });
  });
  const host: TestHost = {
    credentials,
    dataHome,
    invoke: bridge.invoke,
    async crash() {
      killed = true;
      child.kill("SIGKILL");
      await exited;
    },
    async stop() {
      delete window.lumenoHost;
      child.stdin.end();
      await exited;
      await rm(dataHome, { recursive: true, force: true });
    },
  };
  window.lumenoHost = bridge;
  return host;
}
