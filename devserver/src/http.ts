// The small HTTP toolkit the routes share: a router with path parameters,
// request body readers with size limits, replies and the one error shape.
import type { IncomingMessage } from "node:http";

// Every failure the service answers: HTTP status, a stable upper-case code and
// a message the user may read; extra members join the JSON body, headers
// join the answer's.
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly extra: Record<string, unknown> = {},
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }
}

export interface Reply {
  status: number;
  headers: Record<string, string>;
  body: string;
}

export function json(status: number, value: unknown, headers: Record<string, string> = {}): Reply {
  return {
    status,
    headers: { "Content-Type": "application/json; charset=utf-8", "Cache-Control": "no-store", ...headers },
    body: JSON.stringify(value),
  };
}

export function noContent(): Reply {
  return { status: 204, headers: { "Cache-Control": "no-store" }, body: "" };
}

export function errorReply(error: ApiError): Reply {
  return json(error.status, { ...error.extra, message: error.message, code: error.code }, error.headers);
}

export function redirect(location: string): Reply {
  return { status: 302, headers: { Location: location, "Cache-Control": "no-store" }, body: "" };
}

export const DEFAULT_BODY_LIMIT = 1024 * 1024;

export interface RequestContext {
  method: string;
  params: Record<string, string>;
  query: URLSearchParams;
  header(name: string): string | undefined;
  // The address the connection comes from, for per-address limits.
  clientAddress: string;
  // The JSON body as a record; an empty body reads as an empty record. A body
  // (or a Content-Type) of any other type is refused: a web page may post
  // text/plain anywhere without asking first, but not JSON.
  readJson(): Promise<Record<string, unknown>>;
  readForm(): Promise<URLSearchParams>;
}

export type Handler = (ctx: RequestContext) => Promise<Reply> | Reply;

interface Route {
  method: string;
  segments: string[];
  handler: Handler;
  bodyLimit: number;
}

export interface RouteOptions {
  bodyLimit?: number;
}

// `logPath` is the path as the request log may show it: segments of
// parameters that carry secrets are replaced.
export type RouteMatch =
  | { kind: "found"; handler: Handler; params: Record<string, string>; bodyLimit: number; logPath: string }
  | { kind: "method-not-allowed"; allowed: string[]; logPath: string }
  | { kind: "not-found" };

// Path parameters that are secrets (invitation tokens).
const SECRET_PARAMS = new Set([":token"]);
export const REDACTED = "[redacted]";

export class Router {
  private readonly routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler, options: RouteOptions = {}): void {
    this.routes.push({
      method,
      segments: pattern.split("/").slice(1),
      handler,
      bodyLimit: options.bodyLimit ?? DEFAULT_BODY_LIMIT,
    });
  }

  // `path` is the raw path; each segment is percent-decoded after matching.
  match(method: string, path: string): RouteMatch {
    const segments = path.split("/").slice(1);
    const allowed: string[] = [];
    let logPath = path;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, segments);
      if (!params) continue;
      logPath = redactedPath(route.segments, segments);
      if (route.method === method) {
        return { kind: "found", handler: route.handler, params, bodyLimit: route.bodyLimit, logPath };
      }
      allowed.push(route.method);
    }
    return allowed.length ? { kind: "method-not-allowed", allowed, logPath } : { kind: "not-found" };
  }
}

function redactedPath(pattern: string[], actual: string[]): string {
  return `/${actual.map((segment, i) => (SECRET_PARAMS.has(pattern[i]!) ? REDACTED : segment)).join("/")}`;
}

function matchSegments(pattern: string[], actual: string[]): Record<string, string> | undefined {
  if (pattern.length !== actual.length) return undefined;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i += 1) {
    const expected = pattern[i]!;
    const segment = actual[i]!;
    if (expected.startsWith(":")) {
      if (!segment) return undefined;
      params[expected.slice(1)] = decodeSegment(segment);
    } else if (expected !== segment) {
      return undefined;
    }
  }
  return params;
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw new ApiError(400, "INVALID_PATH", "请求路径无效。");
  }
}

// Beyond this a body is not even read to its end; the connection is closed.
const DISCARD_LIMIT = 256 * 1024 * 1024;

// Reads the body up to `limit` bytes. A larger body is still read (and
// dropped) up to a hard cap so the client receives the 413 answer instead of
// a reset connection.
export async function readBody(req: IncomingMessage, limit: number): Promise<string> {
  if (Number(req.headers["content-length"] ?? 0) > DISCARD_LIMIT) throw payloadTooLarge(limit);
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > DISCARD_LIMIT) throw payloadTooLarge(limit);
    if (size <= limit) chunks.push(chunk as Buffer);
  }
  if (size > limit) throw payloadTooLarge(limit);
  return Buffer.concat(chunks).toString("utf8");
}

function payloadTooLarge(limit: number): ApiError {
  return new ApiError(413, "PAYLOAD_TOO_LARGE", `请求内容过大（上限 ${limit} 字节）。`);
}

export function isJsonContentType(value: string | undefined): boolean {
  return /^application\/json\s*(;|$)/i.test(value?.trim() ?? "");
}

export function parseJsonRecord(text: string): Record<string, unknown> {
  if (!text.trim()) return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new ApiError(400, "INVALID_JSON", "请求内容不是有效的 JSON。");
  }
  if (!isRecord(value)) throw new ApiError(400, "INVALID_JSON", "请求内容必须是 JSON 对象。");
  return value;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
