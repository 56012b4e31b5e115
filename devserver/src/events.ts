// The live event channel: one WebSocket per signed-in client at
// /api/v1/events, authenticated by the `access_token` and `device_key` query
// parameters (a browser WebSocket cannot send headers): like every other use
// of a session, the socket must come from the session's device. It only announces changes; the
// REST API stays the source of truth.
import type { IncomingMessage, Server } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocket, WebSocketServer } from "ws";
import type { App } from "./app.js";
import { hashDeviceKey } from "./devices.js";
import { assertAllowedHost } from "./hosts.js";
import { ApiError } from "./http.js";
import { assertDeviceKey, resolveToken } from "./sessions.js";

export const EVENTS_PATH = "/api/v1/events";

export type LiveEvent =
  | { type: "sync"; workspace_id: string }
  | { type: "workspace_revoked"; workspace_id: string }
  | { type: "auth_revoked" };

// Close code for a socket whose token stopped being valid (rotated, expired);
// the client reconnects with its current token.
const CLOSE_TOKEN_ENDED = 4001;
const SWEEP_INTERVAL_MS = 30_000;

interface Connection {
  socket: WebSocket;
  sessionId: string;
  userId: string;
  alive: boolean;
}

export class EventHub {
  private readonly wss = new WebSocketServer({ noServer: true });
  private readonly connections = new Set<Connection>();
  private sweepTimer: NodeJS.Timeout | undefined;
  private app: App | undefined;
  private port: () => number = () => 0;

  // `port` is the port the server listens on, for the Host check.
  attach(server: Server, app: App, port: () => number): void {
    this.app = app;
    this.port = port;
    server.on("upgrade", (req, socket, head) => this.upgrade(req, socket, head));
    this.sweepTimer = setInterval(() => this.sweep(), SWEEP_INTERVAL_MS);
    this.sweepTimer.unref();
  }

  sendToUser(userId: string, event: LiveEvent, exceptSessionId?: string): void {
    for (const connection of this.connections) {
      if (connection.userId === userId && connection.sessionId !== exceptSessionId) send(connection, event);
    }
  }

  sendToWorkspace(workspaceId: string, event: LiveEvent, exceptSessionId?: string): void {
    const members = this.app!.db.prepare("SELECT user_id FROM memberships WHERE workspace_id = ?").all(workspaceId) as {
      user_id: string;
    }[];
    for (const { user_id } of members) this.sendToUser(user_id, event, exceptSessionId);
  }

  endSession(sessionId: string, notify: boolean): void {
    for (const connection of this.connections) {
      if (connection.sessionId !== sessionId) continue;
      if (notify) send(connection, { type: "auth_revoked" });
      connection.socket.close(CLOSE_TOKEN_ENDED, "session ended");
    }
  }

  dropAll(): void {
    for (const connection of this.connections) connection.socket.terminate();
  }

  close(): void {
    clearInterval(this.sweepTimer);
    for (const connection of this.connections) connection.socket.close(1001, "server shutting down");
    this.wss.close();
  }

  private upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    const app = this.app!;
    const url = new URL(req.url ?? "/", "http://localhost");
    try {
      assertAllowedHost(req.headers.host, this.port(), app.settings.publicUrl);
    } catch (error) {
      return refuseUpgrade(socket, error as ApiError);
    }
    if (url.pathname !== EVENTS_PATH) return refuseUpgrade(socket, new ApiError(404, "NOT_FOUND", "接口不存在。"));
    // A page from a foreign origin must not ride on a token it got hold of.
    const origin = req.headers.origin;
    if (origin && !app.settings.allowedOrigins.includes(origin)) {
      return refuseUpgrade(socket, new ApiError(403, "ORIGIN_NOT_ALLOWED", "不允许的来源。"));
    }
    let auth;
    try {
      auth = resolveToken(app, url.searchParams.get("access_token") ?? undefined, "access");
      assertDeviceKey(hashDeviceKey(url.searchParams.get("device_key")), auth);
    } catch (error) {
      return refuseUpgrade(socket, error as ApiError);
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      if (app.faults.settings.drop_sockets) return ws.terminate();
      const connection: Connection = { socket: ws, sessionId: auth.session.id, userId: auth.user.id, alive: true };
      this.connections.add(connection);
      ws.on("pong", () => (connection.alive = true));
      ws.on("close", () => this.connections.delete(connection));
      // The channel is one-way; whatever a client sends is ignored.
      ws.on("error", () => ws.terminate());
    });
  }

  // Closes sockets that stopped answering pings or whose token is no longer valid.
  private sweep(): void {
    const app = this.app!;
    for (const connection of this.connections) {
      if (!connection.alive) {
        connection.socket.terminate();
        continue;
      }
      connection.alive = false;
      connection.socket.ping();
      const session = app.db
        .prepare("SELECT expires_at, revoked_at FROM sessions WHERE id = ?")
        .get(connection.sessionId) as { expires_at: number; revoked_at: string | null } | undefined;
      if (!session || session.revoked_at || session.expires_at <= app.now()) {
        connection.socket.close(CLOSE_TOKEN_ENDED, "session ended");
      }
    }
  }
}

function send(connection: Connection, event: LiveEvent): void {
  if (connection.socket.readyState === WebSocket.OPEN) connection.socket.send(JSON.stringify(event));
}

function refuseUpgrade(socket: Duplex, error: ApiError): void {
  const body = JSON.stringify({ message: error.message, code: error.code });
  socket.end(
    `HTTP/1.1 ${error.status} Refused\r\nContent-Type: application/json; charset=utf-8\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
  );
}
