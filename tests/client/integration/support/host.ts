// The real host store as the client's host bridge: build/lumeno-host-cli with
// a fresh data directory, calls and answers as the app's page sends and gets
// them (host/bridge_message.h), with an id. The credential-store
// commands need a desktop keyring, so an in-memory stand-in answers them.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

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

// A bridge with the credential stand-in only, for the parts that need no store.
export function installCredentialBridge(): Map<string, string> {
  const credentials = new Map<string, string>();
  window.lumenoHost = {
    invoke: async (command, args = {}) => {
      if (!command.startsWith("desktop_keychain_")) throw new Error(`Command ${command} not found`);
      return keychainCommand(credentials, command, args);
    },
    listen: () => () => {},
  };
  return credentials;
}

// Text arguments go after the header, unescaped, as the app's page sends
// them; written piece by piece, a long text is not copied into one string first.
function encodeCall(id: number, command: string, args: Record<string, unknown>): string[] {
  const others: Record<string, unknown> = {};
  const texts: [string, number][] = [];
  const values: string[] = [];
  for (const [key, value] of Object.entries(args)) {
    if (typeof value === "string") {
      texts.push([key, value.length]);
      values.push(value);
    } else {
      others[key] = value;
    }
  }
  return [`${JSON.stringify({ id, command, args: others, texts })}\n`, ...values];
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
  const pending = new Map<number, { resolve(value: unknown): void; reject(error: Error): void }>();
  let stderr = "";
  // A write racing a crash fails; the call is rejected when the exit is seen.
  child.stdin.on("error", () => undefined);
  child.stderr.on("data", (chunk: Buffer) => {
    stderr += chunk.toString();
  });
  let killed = false;
  // A text answer is the header {"id": N, "text": LENGTH}, a line feed,
  // LENGTH UTF-16 code units of text and a line feed; others are one JSON
  // line. A long text comes in many chunks, kept apart until it is whole:
  // searching a string that grows by every chunk would copy it each time.
  let output = "";
  let text: { id: number; length: number; parts: string[]; have: number } | undefined;
  const settle = (answer: { id: number; ok?: unknown; error?: string }) => {
    const call = pending.get(answer.id);
    pending.delete(answer.id);
    if (!call) return;
    if ("error" in answer) call.reject(new Error(answer.error));
    else call.resolve(answer.ok);
  };
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk: string) => {
    // A kill can cut the last answer short; its call fails with the exit.
    if (killed) return;
    if (text) {
      text.parts.push(chunk);
      text.have += chunk.length;
      if (text.have <= text.length) return;
      const whole = text.parts.join("");
      settle({ id: text.id, ok: whole.slice(0, text.length) });
      output = whole.slice(text.length + 1);
      text = undefined;
    } else {
      output += chunk;
    }
    for (let cut = output.indexOf("\n"); cut >= 0; cut = output.indexOf("\n")) {
      const header = JSON.parse(output.slice(0, cut)) as { id: number; ok?: unknown; error?: string; text?: number };
      const rest = output.slice(cut + 1);
      if (header.text === undefined) {
        output = rest;
        settle(header);
      } else if (rest.length > header.text) {
        output = rest.slice(header.text + 1);
        settle({ id: header.id, ok: rest.slice(0, header.text) });
      } else {
        text = { id: header.id, length: header.text, parts: [rest], have: rest.length };
        output = "";
        return;
      }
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
  const host: TestHost = {
    credentials,
    dataHome,
    invoke(command, args = {}) {
      if (command.startsWith("desktop_keychain_")) return Promise.resolve(keychainCommand(credentials, command, args));
      if (!running) return Promise.reject(new Error("lumeno-host-cli exited"));
      nextId += 1;
      const id = nextId;
      return new Promise((resolveCall, rejectCall) => {
        pending.set(id, { resolve: resolveCall, reject: rejectCall });
        for (const piece of encodeCall(id, command, args)) child.stdin.write(piece);
      });
    },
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
  window.lumenoHost = { invoke: host.invoke, listen: () => () => {} };
  return host;
}
