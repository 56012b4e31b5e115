// Cross-origin access for the desktop app's page, whose origin is the host's
// private scheme (lumeno://app), and for any origin added by setting. Other
// origins get no CORS headers, so browsers keep them out.
import { json, type Reply } from "./http.js";

export const APP_ORIGIN = "lumeno://app";

const ALLOWED_HEADERS = [
  "Accept",
  "Authorization",
  "Content-Type",
  "X-CSRF-Token",
  "X-Device-Key",
  "X-Device-Name",
  "X-Client-Platform",
  "Idempotency-Key",
  "If-Match",
  "If-None-Match",
].join(", ");

const ALLOWED_METHODS = "GET, HEAD, POST, PATCH, PUT, DELETE";

// Headers for every answer to a request from `origin`.
export function corsHeaders(origin: string | undefined, allowedOrigins: readonly string[]): Record<string, string> {
  const headers: Record<string, string> = { Vary: "Origin" };
  if (origin && allowedOrigins.includes(origin)) {
    headers["Access-Control-Allow-Origin"] = origin;
    headers["Access-Control-Expose-Headers"] = "ETag, Idempotent-Replayed, Retry-After";
  }
  return headers;
}

export function preflight(origin: string | undefined, allowedOrigins: readonly string[]): Reply {
  if (!origin || !allowedOrigins.includes(origin)) {
    return json(403, { message: "不允许的跨域来源。", code: "CORS_ORIGIN_FORBIDDEN" });
  }
  return {
    status: 204,
    headers: {
      "Access-Control-Allow-Methods": ALLOWED_METHODS,
      "Access-Control-Allow-Headers": ALLOWED_HEADERS,
      "Access-Control-Max-Age": "600",
    },
    body: "",
  };
}
