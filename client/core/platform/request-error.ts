// The one shape of a failed service request, and the one rule for the text
// a failure shows.
import { isRecord } from "../library/resource-record";

export const SERVICE_UNAVAILABLE = "服务端暂时不可用";

export class RequestError extends Error {
  // How long the service asked the client to wait before trying again (its
  // Retry-After header), or null when it did not say.
  retryAfterMs: number | null = null;

  constructor(
    message: string,
    // The HTTP status; 0 when no answer arrived.
    readonly status: number,
    readonly code: string | undefined,
    readonly payload: Record<string, unknown>,
    options?: { cause: unknown },
  ) {
    super(message, options);
    this.name = "RequestError";
  }
}

// Retry-After is either whole seconds or an HTTP date.
export function retryAfterMs(header: string | null, now = Date.now()): number | null {
  if (header === null || header.trim() === "") return null;
  const text = header.trim();
  if (/^\d+$/.test(text)) return Number(text) * 1000;
  const date = Date.parse(text);
  return Number.isNaN(date) ? null : Math.max(0, date - now);
}

export function serviceUnavailable(cause: unknown): RequestError {
  return new RequestError(SERVICE_UNAVAILABLE, 0, undefined, {}, { cause });
}

// The answer body as a record; an empty body or one that is not a JSON
// object reads as an empty record and never fails a request by itself.
export async function responsePayload(response: Response): Promise<Record<string, unknown>> {
  return payloadOf(await response.text());
}

export function payloadOf(body: string): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(body);
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function requestError(response: Response, payload: Record<string, unknown>): RequestError {
  const message =
    typeof payload.message === "string" && payload.message.trim() !== ""
      ? payload.message
      : `请求失败（${response.status}）`;
  const code = typeof payload.code === "string" ? payload.code : undefined;
  const error = new RequestError(message, response.status, code, payload);
  error.retryAfterMs = retryAfterMs(response.headers.get("Retry-After"));
  return error;
}

function nonBlank(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : null;
}

// Host command failures arrive as texts or as records with `error`.
export function errorMessage(error: unknown, fallback = "登录失败，请重试。"): string {
  if (typeof error === "string") return nonBlank(error) ?? fallback;
  if (typeof error !== "object" || error === null) return fallback;
  const record = error as { message?: unknown; error?: unknown };
  return nonBlank(record.message) ?? nonBlank(record.error) ?? fallback;
}
