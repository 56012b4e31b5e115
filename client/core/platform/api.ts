// Every request of the client to the service: standard headers, JSON answers,
// one error shape, and one session renewal on an expired access token.
import { API_BASE_URL, DESKTOP_DEVICE_NAME, DESKTOP_PLATFORM } from "../constants";
import { payloadOf, requestError, serviceUnavailable } from "./request-error";
import { refreshDesktopSession } from "../session/refresh";
import { state } from "../state";

export interface ApiRequestInit {
  // GET when absent.
  method?: string;
  // JSON text.
  body?: string;
  headers?: Record<string, string>;
}

const REFRESH_PATH = "/auth/refresh";

function setHeader(headers: Record<string, string>, name: string, value: string): void {
  for (const existing of Object.keys(headers)) {
    if (existing.toLowerCase() === name.toLowerCase()) delete headers[existing];
  }
  headers[name] = value;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  return Object.keys(headers).some((existing) => existing.toLowerCase() === name.toLowerCase());
}

// The standard headers, in this order, on top of the caller's own.
export function authHeaders(init: ApiRequestInit = {}): Record<string, string> {
  const headers = { ...init.headers };
  setHeader(headers, "Accept", "application/json");
  if (init.body !== undefined && !hasHeader(headers, "Content-Type")) setHeader(headers, "Content-Type", "application/json");
  if (state.accessToken) setHeader(headers, "Authorization", `Bearer ${state.accessToken}`);
  // Only an explicit state-changing method carries the CSRF token.
  const method = init.method?.toUpperCase();
  if (state.csrfToken && method !== undefined && method !== "GET" && method !== "HEAD") {
    setHeader(headers, "X-CSRF-Token", state.csrfToken);
  }
  if (state.deviceKey) setHeader(headers, "X-Device-Key", state.deviceKey);
  setHeader(headers, "X-Device-Name", DESKTOP_DEVICE_NAME);
  setHeader(headers, "X-Client-Platform", DESKTOP_PLATFORM);
  return headers;
}

// The parsed body of a successful answer. `path` is relative to the API
// prefix and includes any query.
export async function apiRequest(
  path: string,
  init: ApiRequestInit = {},
  retryRefresh = true,
): Promise<Record<string, unknown>> {
  return (await apiAnswer(path, init, retryRefresh)).payload;
}

export interface ApiAnswer {
  payload: Record<string, unknown>;
  // The body as received.
  text: string;
}

// apiRequest's answer together with the body's text, for a caller that passes
// a part of a large answer on as written.
export async function apiAnswer(path: string, init: ApiRequestInit = {}, retryRefresh = true): Promise<ApiAnswer> {
  const sentToken = state.accessToken;
  let response: Response;
  try {
    response = await fetch(`${API_BASE_URL}${path}`, {
      // fetch upper-cases only the standard methods; PATCH must be sent as such.
      method: (init.method ?? "GET").toUpperCase(),
      body: init.body,
      headers: authHeaders(init),
    });
  } catch (cause) {
    throw serviceUnavailable(cause);
  }
  const text = await response.text();
  const payload = payloadOf(text);
  if (response.status === 401 && retryRefresh && state.accessToken && path !== REFRESH_PATH) {
    // A 401 that arrives after a concurrent refresh has already renewed the
    // token is repeated with the new token; refreshing again would rotate it.
    if (state.accessToken === sentToken) await refreshDesktopSession();
    return apiAnswer(path, init, false);
  }
  if (!response.ok) throw requestError(response, payload);
  return { payload, text };
}
