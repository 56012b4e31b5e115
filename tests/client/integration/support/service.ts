// The reference service for one test file: a fresh database, a free port, a
// clock the test can move, its dev controls, and every request of the client
// recorded. The client's fixed service address, for requests and for the
// event channel, is routed to this server.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WebSocket as NodeWebSocket } from "ws";

import { startServer, type RunningServer } from "../../../../devserver/src/server";
import { DEFAULT_API_BASE_URL } from "../../../../client/core/constants";

export interface RecordedRequest {
  method: string;
  // Path and query below the service origin.
  path: string;
  headers: Record<string, string>;
  body: string | undefined;
  status: number;
}

export interface TestService {
  server: RunningServer;
  requests: RecordedRequest[];
  // Every event socket the client opened, in order.
  sockets: NodeWebSocket[];
  // Moves the service's clock forward.
  advanceClock(milliseconds: number): void;
  // Routes the client's requests to another origin (a stub, or nothing at all).
  routeTo(origin: string): void;
  // Runs after each answer reached the client, before the client reads it.
  onResponse: ((request: RecordedRequest) => void) | null;
  // Calls the service directly, as another client of the same account would.
  call(method: string, path: string, options?: { token?: string; csrf?: string; deviceKey?: string; body?: unknown }): Promise<{
    status: number;
    body: Record<string, unknown>;
  }>;
  // Calls a dev control (events, revocation, mail, faults) below /__dev.
  dev(method: string, path: string, body?: unknown): Promise<Record<string, unknown>>;
  stop(): Promise<void>;
}

// `random` draws the injected faults (a seeded source makes them repeatable).
export async function startService(options: { random?: () => number } = {}): Promise<TestService> {
  const dataDir = await mkdtemp(join(tmpdir(), "lumeno-service-"));
  let clockOffset = 0;
  const server = await startServer({
    dataDir,
    port: 0,
    devControls: true,
    log: () => undefined,
    now: () => Date.now() + clockOffset,
    random: options.random,
  });
  const originalFetch = globalThis.fetch;
  const originalWebSocket = globalThis.WebSocket;
  let target = server.url;

  const service: TestService = {
    server,
    requests: [],
    sockets: [],
    advanceClock: (milliseconds) => {
      clockOffset += milliseconds;
    },
    routeTo: (origin) => {
      target = origin;
    },
    onResponse: null,
    async call(method, path, options = {}) {
      const headers: Record<string, string> = { Accept: "application/json" };
      if (options.token) headers.Authorization = `Bearer ${options.token}`;
      if (options.csrf) headers["X-CSRF-Token"] = options.csrf;
      if (options.deviceKey) headers["X-Device-Key"] = options.deviceKey;
      if (options.body !== undefined) headers["Content-Type"] = "application/json";
      const response = await originalFetch(`${server.url}/api/v1${path}`, {
        method,
        headers,
        body: options.body === undefined ? undefined : JSON.stringify(options.body),
      });
      const text = await response.text();
      return { status: response.status, body: text ? (JSON.parse(text) as Record<string, unknown>) : {} };
    },
    async dev(method, path, body) {
      const response = await originalFetch(`${server.url}/__dev${path}`, {
        method,
        headers: body === undefined ? {} : { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`dev ${method} ${path}: ${response.status} ${text}`);
      return text ? (JSON.parse(text) as Record<string, unknown>) : {};
    },
    async stop() {
      globalThis.fetch = originalFetch;
      globalThis.WebSocket = originalWebSocket;
      await server.close();
      await rm(dataDir, { recursive: true, force: true });
    },
  };

  globalThis.fetch = async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    if (!url.startsWith(DEFAULT_API_BASE_URL)) return originalFetch(input, init);
    const path = url.slice(DEFAULT_API_BASE_URL.length);
    const request: RecordedRequest = {
      method: init.method ?? "GET",
      path,
      headers: { ...(init.headers as Record<string, string>) },
      body: typeof init.body === "string" ? init.body : undefined,
      status: 0,
    };
    service.requests.push(request);
    const response = await originalFetch(`${target}${path}`, init);
    request.status = response.status;
    service.onResponse?.(request);
    return response;
  };
  const serviceOrigin = new URL(DEFAULT_API_BASE_URL);
  globalThis.WebSocket = class RoutedWebSocket extends NodeWebSocket {
    constructor(address: string | URL) {
      const url = new URL(address);
      if (url.host === serviceOrigin.host) url.host = new URL(target).host;
      super(url);
      // A browser's WebSocket reports errors as events and never throws;
      // ws throws an error event that has no listener (a close while still
      // connecting, for one).
      this.on("error", () => undefined);
      service.sockets.push(this);
    }
  } as unknown as typeof WebSocket;
  return service;
}
