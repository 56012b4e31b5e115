// Test harness: a real service on an ephemeral loopback port with its own
// SQLite file, a clock the tests move by hand, an HTTP client that sends the
// desktop client's headers, a scripted browser for the sign-in pages, and a
// live-event socket that hands over messages in order.
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer, request as httpRequest } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach } from "vitest";
import { WebSocket } from "ws";
import { startServer, type RunningServer, type ServerOptions } from "../src/server.js";

export class TestClock {
  current = Date.parse("2026-05-01T08:00:00.000Z");
  now = () => this.current;
  advance(ms: number): void {
    this.current += ms;
  }
}

export interface Answer {
  status: number;
  headers: Headers;
  body: any;
}

export interface TestService {
  server: RunningServer;
  url: string;
  clock: TestClock;
  request(method: string, path: string, init?: { body?: unknown; headers?: Record<string, string> }): Promise<Answer>;
  dev(method: string, path: string, body?: unknown): Promise<Answer>;
}

const running: (() => Promise<void>)[] = [];
afterEach(async () => {
  while (running.length) await running.pop()!();
});

export async function startService(options: Partial<ServerOptions> = {}): Promise<TestService> {
  const dataDir = mkdtempSync(join(tmpdir(), "lumeno-service-"));
  const clock = new TestClock();
  const server = await startServer({ dataDir, port: 0, devControls: true, now: clock.now, log: () => {}, ...options });
  running.push(async () => {
    await server.close();
    rmSync(dataDir, { recursive: true, force: true });
  });
  const request: TestService["request"] = async (method, path, init = {}) => {
    const headers: Record<string, string> = { Accept: "application/json", ...init.headers };
    let body: string | undefined;
    if (init.body !== undefined) {
      body = typeof init.body === "string" ? init.body : JSON.stringify(init.body);
      headers["Content-Type"] ??= "application/json";
    }
    const response = await fetch(`${server.url}${path}`, { method, headers, body, redirect: "manual" });
    const text = await response.text();
    let parsed: unknown = text;
    if ((response.headers.get("content-type") ?? "").includes("json") && text) parsed = JSON.parse(text);
    return { status: response.status, headers: response.headers, body: parsed };
  };
  return {
    server,
    url: server.url,
    clock,
    request,
    dev: (method, path, body) => request(method, `/__dev${path}`, { body }),
  };
}

export function newDeviceKey(): string {
  return randomBytes(32).toString("base64url");
}

export interface SessionAnswer {
  access_token: string;
  csrf_token: string;
  user: { id: string; email: string; account_state: string; [key: string]: unknown };
  device: { id: string; [key: string]: unknown };
  [key: string]: unknown;
}

// A signed-in desktop client: sends the standard headers, CSRF only on
// state-changing methods.
export class Client {
  constructor(
    readonly service: TestService,
    public session: SessionAnswer,
    readonly deviceKey: string,
  ) {}

  get token(): string {
    return this.session.access_token;
  }

  get userId(): string {
    return this.session.user.id;
  }

  call(method: string, path: string, body?: unknown, headers: Record<string, string> = {}): Promise<Answer> {
    return this.service.request(method, `/api/v1${path}`, {
      body,
      headers: {
        Authorization: `Bearer ${this.session.access_token}`,
        "X-Device-Key": this.deviceKey,
        "X-Device-Name": "Lumeno Desktop",
        "X-Client-Platform": "linux",
        ...(method === "GET" ? {} : { "X-CSRF-Token": this.session.csrf_token }),
        ...headers,
      },
    });
  }

  async ok(method: string, path: string, body?: unknown, headers?: Record<string, string>): Promise<any> {
    const answer = await this.call(method, path, body, headers);
    if (answer.status >= 300)
      throw new Error(`${method} ${path} answered ${answer.status}: ${JSON.stringify(answer.body)}`);
    return answer.body;
  }

  async personalWorkspaceId(): Promise<string> {
    const status = await this.ok("GET", "/sync/status");
    return status.workspaces.find((w: { kind: string }) => w.kind === "personal").workspace_id;
  }
}

export async function startGuest(service: TestService, deviceKey = newDeviceKey()): Promise<Client> {
  const answer = await service.request("POST", "/api/v1/auth/guest", { headers: { "X-Device-Key": deviceKey } });
  if (answer.status !== 200) throw new Error(`guest start answered ${answer.status}`);
  return new Client(service, answer.body, deviceKey);
}

let accounts = 0;

// A verified account: a guest that binds by registration, then verifies.
export async function registeredClient(service: TestService, name = `user${++accounts}`): Promise<Client> {
  const guest = await startGuest(service);
  const email = `${name}@example.test`;
  const bound = await guest.call("POST", "/auth/bind/register", {
    email,
    password: "correct horse battery",
    display_name: name,
  });
  if (bound.status !== 200) throw new Error(`binding answered ${bound.status}: ${JSON.stringify(bound.body)}`);
  await service.dev("POST", "/verify-email", { email });
  return new Client(service, bound.body, guest.deviceKey);
}

// --- browser sign-in -------------------------------------------------------

export interface Pkce {
  verifier: string;
  challenge: string;
  state: string;
}

export function newPkce(): Pkce {
  const verifier = randomBytes(48).toString("base64url");
  return {
    verifier,
    challenge: createHash("sha256").update(verifier).digest("base64url"),
    state: randomBytes(32).toString("base64url"),
  };
}

export function authorizeUrl(
  service: TestService,
  redirectUri: string,
  pkce: Pkce,
  overrides: Record<string, string> = {},
): string {
  const query = new URLSearchParams({
    response_type: "code",
    client_id: "lumeno-desktop",
    redirect_uri: redirectUri,
    code_challenge: pkce.challenge,
    code_challenge_method: "S256",
    state: pkce.state,
    ...overrides,
  });
  return `${service.url}/api/v1/auth/oauth/authorize?${query}`;
}

// The app's loopback listener: resolves with the query of the first callback.
export async function loopbackListener(): Promise<{ redirectUri: string; callback: Promise<URLSearchParams> }> {
  let deliver!: (query: URLSearchParams) => void;
  const callback = new Promise<URLSearchParams>((resolve) => (deliver = resolve));
  const listener = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    res.end("done");
    if (url.pathname === "/oauth/callback") deliver(url.searchParams);
  });
  await new Promise<void>((resolve) => listener.listen(0, "127.0.0.1", resolve));
  running.push(() => new Promise((resolve) => listener.close(() => resolve())));
  return { redirectUri: `http://127.0.0.1:${(listener.address() as AddressInfo).port}/oauth/callback`, callback };
}

export function hiddenField(page: string, name: string): string {
  const match = new RegExp(`name="${name}" value="([^"]*)"`).exec(page);
  if (!match) throw new Error(`no field ${name} on the page`);
  return match[1]!;
}

// Posts a form the way a browser does, without following the redirect.
export async function submitForm(
  service: TestService,
  path: string,
  fields: Record<string, string>,
  headers: Record<string, string> = {},
): Promise<Response> {
  return fetch(`${service.url}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded", ...headers },
    body: new URLSearchParams(fields),
    redirect: "manual",
  });
}

// Opens the authorize page, signs in on it, follows the redirect to the
// loopback listener and returns the callback's query.
export async function browserSignIn(service: TestService, email: string, password: string, pkce = newPkce()) {
  const { redirectUri, callback } = await loopbackListener();
  const page = await (await fetch(authorizeUrl(service, redirectUri, pkce))).text();
  const response = await submitForm(service, "/api/v1/auth/oauth/authorize", {
    request: hiddenField(page, "request"),
    email,
    password,
    action: "sign-in",
  });
  if (response.status !== 302) throw new Error(`sign-in form answered ${response.status}`);
  await fetch(response.headers.get("location")!);
  return { query: await callback, redirectUri, pkce };
}

export function exchangeCode(service: TestService, fields: Record<string, string>, deviceKey = newDeviceKey()) {
  return service.request("POST", "/api/v1/auth/oauth/token", {
    body: new URLSearchParams({ grant_type: "authorization_code", client_id: "lumeno-desktop", ...fields }).toString(),
    headers: { "Content-Type": "application/x-www-form-urlencoded", "X-Device-Key": deviceKey },
  });
}

// --- live events -------------------------------------------------------------

export interface EventSocket {
  socket: WebSocket;
  // Every message so far, in order.
  received: unknown[];
  // The next message not yet handed out.
  next(): Promise<any>;
  closed: Promise<number>;
}

// The socket carries the session's token and device key the way the desktop
// client does; `deviceKey: null` leaves the key out.
export async function openEvents(
  service: TestService,
  session: { token: string; deviceKey: string | null },
  headers: Record<string, string> = {},
): Promise<EventSocket> {
  const query = new URLSearchParams({ access_token: session.token });
  if (session.deviceKey !== null) query.set("device_key", session.deviceKey);
  const socket = new WebSocket(`${service.url.replace("http", "ws")}/api/v1/events?${query}`, { headers });
  const received: unknown[] = [];
  const queue: unknown[] = [];
  const waiting: ((message: unknown) => void)[] = [];
  socket.on("message", (data) => {
    const message = JSON.parse(String(data));
    received.push(message);
    const waiter = waiting.shift();
    if (waiter) waiter(message);
    else queue.push(message);
  });
  const closed = new Promise<number>((resolve) => socket.on("close", (code) => resolve(code)));
  await new Promise<void>((resolve, reject) => {
    socket.once("open", () => resolve());
    socket.once("unexpected-response", (_req, res) => reject(new Error(`upgrade refused with ${res.statusCode}`)));
    socket.once("error", reject);
  });
  running.push(async () => socket.terminate());
  return {
    socket,
    received,
    next: () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((resolve) => waiting.push(resolve))),
    closed,
  };
}

// --- raw HTTP ------------------------------------------------------------------

// A request with full control of what fetch will not let a caller set: the
// Host header and the local address the connection comes from (any address
// of 127.0.0.0/8 reaches the service).
export function rawRequest(
  service: TestService,
  method: string,
  path: string,
  options: { headers?: Record<string, string>; body?: string; from?: string } = {},
): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const req = httpRequest(
      `${service.url}${path}`,
      { method, headers: options.headers, localAddress: options.from },
      (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => (text += chunk));
        res.on("end", () => {
          const headers = new Headers();
          for (const [name, value] of Object.entries(res.headers)) if (typeof value === "string") headers.set(name, value);
          const json = (res.headers["content-type"] ?? "").includes("json") && text;
          resolve({ status: res.statusCode ?? 0, headers, body: json ? JSON.parse(text) : text });
        });
      },
    );
    req.on("error", reject);
    req.end(options.body);
  });
}

// --- sync ------------------------------------------------------------------

// One operation of a batch; its request hash is taken over the payload as sent.
export function operation(type: string, workspaceId: string, entityId: string, payload: unknown, baseVersion = 0) {
  const operationId = randomBytes(8).toString("hex");
  return {
    id: operationId,
    operation_id: operationId,
    type,
    entity: "playbook",
    workspace_id: workspaceId,
    entity_id: entityId,
    base_version: baseVersion,
    request_hash: createHash("sha256").update(JSON.stringify(payload)).digest("hex"),
    payload,
  };
}

export function mutation(workspaceId: string, entityId: string, fields: Record<string, unknown> = {}, baseVersion = 0) {
  const payload = {
    workspace_id: workspaceId,
    kind: "prompt",
    title: "A title",
    description: "",
    body: "Body with {{name}}",
    variables: [{ name: "name", type: "text", required: false }],
    tags: [],
    ...fields,
  };
  return operation("upsert", workspaceId, entityId, payload, baseVersion);
}

export function deletion(workspaceId: string, entityId: string, baseVersion: number) {
  return operation("delete", workspaceId, entityId, { workspace_id: workspaceId }, baseVersion);
}

export function favoriting(workspaceId: string, entityId: string, favorite: boolean, baseVersion = 0) {
  return operation("favorite", workspaceId, entityId, { favorite }, baseVersion);
}

export function sendMutations(client: Client, operations: unknown[], key = `sync-${randomBytes(8).toString("hex")}`) {
  return client.call("POST", "/sync/mutations", { operations }, { "Idempotency-Key": key });
}
