// Builds and starts the service: database, routes, CORS, fault injection and
// the live event channel on one HTTP server bound to the loopback address.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import type { App, ServiceSettings } from "./app.js";
import { APP_ORIGIN, corsHeaders, preflight } from "./cors.js";
import { openDatabase } from "./db.js";
import { EventHub } from "./events.js";
import { Faults, noFaults, type FaultSettings } from "./faults.js";
import {
  ApiError,
  errorReply,
  isJsonContentType,
  json,
  parseJsonRecord,
  readBody,
  Router,
  type Reply,
  type RequestContext,
} from "./http.js";
import { registerAccountRoutes } from "./routes/account.js";
import { registerAuditRoutes } from "./routes/audit.js";
import { registerAuthRoutes } from "./routes/auth.js";
import { registerDevRoutes } from "./routes/dev.js";
import { registerOAuthRoutes } from "./routes/oauth.js";
import { registerPlaybookRoutes } from "./routes/playbooks.js";
import { registerReleaseRoutes } from "./routes/releases.js";
import { registerSyncRoutes } from "./routes/sync.js";
import { registerTeamRoutes } from "./routes/teams.js";
import { registerTemplateRoutes } from "./routes/templates.js";
import { registerWebRoutes } from "./routes/web.js";
import { seedDemoData } from "./seed.js";
import { assertAllowedHost, HOST } from "./hosts.js";
import { purgeExpiredGuests } from "./users.js";
import { purgeDueTeams } from "./team-lifecycle.js";
import { DEFAULT_LIMITS, Throttles, type Limits } from "./throttle.js";

const API_PREFIX = "/api/v1";
const DEV_PREFIX = "/__dev";
const PURGE_INTERVAL_MS = 60_000;

// The path below the API prefix, or null outside the API.
function apiPathOf(path: string): string | null {
  return path.startsWith(`${API_PREFIX}/`) ? path.slice(API_PREFIX.length) : null;
}

export interface ServerOptions {
  dataDir: string;
  // 0 picks a free port.
  port?: number;
  // Seed the demo account and Team with this password.
  seedPassword?: string;
  devControls?: boolean;
  // Origins allowed besides the desktop app's own.
  extraOrigins?: string[];
  publicUrl?: string;
  faults?: Partial<FaultSettings>;
  accessTokenTtlSeconds?: number;
  // The longest a session lives, however often it is refreshed.
  sessionMaxAgeSeconds?: number;
  feedRetention?: number;
  // Rate limits replacing the defaults (tests lower them to reach them).
  limits?: Partial<Limits>;
  // How often due Teams and expired guests are purged.
  purgeIntervalMs?: number;
  // Clock and random source, replaceable so tests can move time or force faults.
  now?: () => number;
  random?: () => number;
  log?: (line: string) => void;
}

export interface RunningServer {
  url: string;
  port: number;
  app: App;
  close(): Promise<void>;
}

export async function startServer(options: ServerOptions): Promise<RunningServer> {
  const db = openDatabase(options.dataDir);
  const now = options.now ?? Date.now;
  const log = options.log ?? ((line: string) => console.log(line));
  const hub = new EventHub();
  const settings: ServiceSettings = {
    publicUrl: options.publicUrl ?? "",
    allowedOrigins: [APP_ORIGIN, ...(options.extraOrigins ?? [])],
    accessTokenTtlSeconds: options.accessTokenTtlSeconds ?? 3600,
    refreshWindowSeconds: 30 * 24 * 3600,
    sessionMaxAgeSeconds: options.sessionMaxAgeSeconds ?? 90 * 24 * 3600,
    guestLifetimeDays: 30,
    feedRetention: options.feedRetention ?? 1000,
    devControls: options.devControls ?? false,
  };
  const app: App = {
    db,
    settings,
    hub,
    faults: new Faults({ ...noFaults(), ...options.faults }, () => hub.dropAll(), options.random),
    throttles: new Throttles({ ...DEFAULT_LIMITS, ...options.limits }, now),
    rotationGrace: new Map(),
    now,
  };
  const api = new Router();
  for (const register of [
    registerOAuthRoutes,
    registerAuthRoutes,
    registerAccountRoutes,
    registerSyncRoutes,
    registerPlaybookRoutes,
    registerTeamRoutes,
    registerReleaseRoutes,
    registerAuditRoutes,
  ]) {
    register(api, app);
  }
  registerTemplateRoutes(api);
  const web = new Router();
  registerWebRoutes(web);
  const dev = new Router();
  if (settings.devControls) registerDevRoutes(dev, app);

  const server = createServer((req, res) => {
    void handle(req, res);
  });

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const started = performance.now();
    const url = new URL(req.url ?? "/", "http://service");
    const origin = req.headers.origin;
    // The query is never logged (it can hold codes and tokens), nor are
    // secrets in the path; routing replaces this with the redacted path.
    const logged = { path: url.pathname };
    let reply: Reply;
    try {
      assertAllowedHost(req.headers.host, port, settings.publicUrl);
      reply = req.method === "OPTIONS" ? preflight(origin, settings.allowedOrigins) : await dispatch(req, url, logged);
    } catch (error) {
      reply = failureReply(error);
    }
    const apiPath = apiPathOf(url.pathname);
    if (apiPath !== null && app.faults.losesAnswer(apiPath)) {
      req.socket.destroy();
      log(`${req.method} ${logged.path} ${reply.status} answer lost (fault)`);
      return;
    }
    // A body too large to read to its end is cut off by closing the connection.
    if (reply.status === 413 && !req.readableEnded) reply.headers.Connection = "close";
    res.writeHead(reply.status, { ...corsHeaders(origin, settings.allowedOrigins), ...reply.headers });
    res.end(reply.body);
    log(`${req.method} ${logged.path} ${reply.status} ${Math.round(performance.now() - started)}ms`);
  }

  async function dispatch(req: IncomingMessage, url: URL, logged: { path: string }): Promise<Reply> {
    const path = url.pathname;
    const apiPath = apiPathOf(path);
    if (apiPath !== null) {
      await app.faults.beforeRequest(apiPath);
      return route(api, req, url, apiPath, API_PREFIX, logged);
    }
    if (path.startsWith(`${DEV_PREFIX}/`) && settings.devControls)
      return route(dev, req, url, path.slice(DEV_PREFIX.length), DEV_PREFIX, logged);
    return route(web, req, url, path, "", logged);
  }

  async function route(
    router: Router,
    req: IncomingMessage,
    url: URL,
    path: string,
    prefix: string,
    logged: { path: string },
  ): Promise<Reply> {
    // HEAD is answered like GET; Node leaves the body out.
    const method = req.method === "HEAD" ? "GET" : (req.method ?? "GET");
    const match = router.match(method, path);
    if (match.kind !== "not-found") logged.path = `${prefix}${match.logPath}`;
    if (match.kind === "not-found") throw new ApiError(404, "NOT_FOUND", "接口不存在。");
    if (match.kind === "method-not-allowed") {
      throw new ApiError(405, "METHOD_NOT_ALLOWED", "不支持该请求方法。", { allowed: match.allowed });
    }
    let body: Promise<string> | undefined;
    const readOnce = () => (body ??= readBody(req, match.bodyLimit));
    const ctx: RequestContext = {
      method,
      params: match.params,
      query: url.searchParams,
      header: (name) => {
        const value = req.headers[name.toLowerCase()];
        return Array.isArray(value) ? value[0] : value;
      },
      clientAddress: req.socket.remoteAddress ?? "",
      readJson: async () => {
        const text = await readOnce();
        const type = req.headers["content-type"];
        if ((type !== undefined || text !== "") && !isJsonContentType(type)) {
          throw new ApiError(415, "UNSUPPORTED_MEDIA_TYPE", "请求内容必须是 JSON（Content-Type: application/json）。");
        }
        return parseJsonRecord(text);
      },
      readForm: async () => new URLSearchParams(await readOnce()),
    };
    return match.handler(ctx);
  }

  function failureReply(error: unknown): Reply {
    if (error instanceof ApiError) return errorReply(error);
    log(`internal error: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
    return json(500, { message: "服务端内部错误，请稍后重试。", code: "INTERNAL_ERROR" });
  }

  // Known once the server listens; a request cannot arrive before that.
  let port = 0;
  hub.attach(server, app, () => port);
  if (options.seedPassword !== undefined && (await seedDemoData(app, options.seedPassword))) {
    log("seeded the demo account and Team");
  }
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 8080, HOST, () => resolve());
  });
  port = (server.address() as AddressInfo).port;
  const url = `http://${HOST}:${port}`;
  settings.publicUrl ||= url;
  const purgeTimer = setInterval(() => {
    purgeDueTeams(app);
    purgeExpiredGuests(app);
  }, options.purgeIntervalMs ?? PURGE_INTERVAL_MS);
  purgeTimer.unref();

  return {
    url,
    port,
    app,
    close: async () => {
      clearInterval(purgeTimer);
      hub.close();
      await new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      db.close();
    },
  };
}
