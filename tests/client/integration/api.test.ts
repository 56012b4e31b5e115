import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { apiRequest } from "../../../client/core/platform/api";
import { RequestError } from "../../../client/core/platform/request-error";
import { CREDENTIAL_MISSING, refreshDesktopSession } from "../../../client/core/session/refresh";
import { state } from "../../../client/core/state";
import { installCredentialBridge } from "./support/host";
import { startService, type TestService } from "./support/service";
import { resetState } from "../support/state";
import { signInAsGuest } from "./support/session";

const HOUR = 3600 * 1000;
let service: TestService;
let credentials: Map<string, string>;

beforeEach(async () => {
  resetState();
  credentials = installCredentialBridge();
  service = await startService();
});

afterEach(async () => {
  await service.stop();
});

function requestsTo(path: string) {
  return service.requests.filter((request) => request.path === `/api/v1${path}`);
}

async function failureOf(promise: Promise<unknown>): Promise<RequestError> {
  const error = await promise.then(
    () => null,
    (failure: unknown) => failure,
  );
  expect(error).toBeInstanceOf(RequestError);
  return error as RequestError;
}

describe("standard headers", () => {
  it("sends them in order, and the CSRF token only with an explicit state-changing method", async () => {
    await signInAsGuest();
    await apiRequest("/me/preferences", {
      method: "patch",
      body: JSON.stringify({ locale: "en-US" }),
      headers: { accept: "text/html" },
    });
    await apiRequest("/me/preferences", { method: "GET" });
    await apiRequest("/me/preferences");
    const [patch, get, defaulted] = requestsTo("/me/preferences");
    expect(patch!.status).toBe(200);
    expect(Object.keys(patch!.headers)).toEqual([
      "Accept",
      "Content-Type",
      "Authorization",
      "X-CSRF-Token",
      "X-Device-Key",
      "X-Device-Name",
      "X-Client-Platform",
    ]);
    expect(patch!.headers).toMatchObject({
      Accept: "application/json",
      "Content-Type": "application/json",
      Authorization: `Bearer ${state.accessToken}`,
      "X-CSRF-Token": state.csrfToken,
      "X-Device-Key": state.deviceKey,
      "X-Device-Name": "Lumeno Desktop",
      "X-Client-Platform": "linux",
    });
    expect(get!.headers).not.toHaveProperty("X-CSRF-Token");
    expect(defaulted!.headers).not.toHaveProperty("X-CSRF-Token");
    expect(defaulted!.method).toBe("GET");
  });

  it("keeps the caller's content type and extra headers", async () => {
    await signInAsGuest();
    await apiRequest("/sync/mutations", {
      method: "POST",
      headers: { "content-type": "application/json; charset=utf-8", "Idempotency-Key": "sync-k" },
      body: JSON.stringify({ operations: [] }),
    });
    const [request] = requestsTo("/sync/mutations");
    expect(request!.status).toBe(200);
    expect(request!.headers["content-type"]).toBe("application/json; charset=utf-8");
    expect(request!.headers).not.toHaveProperty("Content-Type");
    expect(request!.headers["Idempotency-Key"]).toBe("sync-k");
  });
});

describe("expired sessions", () => {
  it("renews the session once and repeats the request, storing the new token", async () => {
    const first = await signInAsGuest();
    service.advanceClock(2 * HOUR);
    const preferences = await apiRequest("/me/preferences");
    expect(preferences).toHaveProperty("locale");
    expect(requestsTo("/me/preferences").map((request) => request.status)).toEqual([401, 200]);
    expect(requestsTo("/auth/refresh")).toHaveLength(1);
    expect(state.accessToken).not.toBe(first.accessToken);
    expect(state.csrfToken).not.toBe(first.csrfToken);
    expect(credentials.get("active")).toBe(state.accessToken);
    const refresh = requestsTo("/auth/refresh")[0]!;
    expect(Object.keys(refresh.headers)).toEqual([
      "Accept",
      "Authorization",
      "X-Device-Key",
      "X-Device-Name",
      "X-Client-Platform",
    ]);
  });

  it("shares one refresh among concurrent 401s; each request is repeated once", async () => {
    await signInAsGuest();
    service.advanceClock(2 * HOUR);
    // The service rotates the token on refresh: a second refresh with the
    // old token would fail, so all three succeeding shows they shared one.
    const answers = await Promise.all([
      apiRequest("/me/preferences"),
      apiRequest("/sync/status"),
      apiRequest("/me"),
    ]);
    expect(answers).toHaveLength(3);
    expect(requestsTo("/auth/refresh")).toHaveLength(1);
    expect(service.requests.filter((request) => request.status === 401)).toHaveLength(3);
  });

  it("returns a second 401 to the caller without another refresh", async () => {
    await signInAsGuest();
    service.advanceClock(2 * HOUR);
    service.onResponse = (request) => {
      // The renewed token has expired again by the time the request is repeated.
      if (request.path === "/api/v1/auth/refresh") service.advanceClock(2 * HOUR);
    };
    const error = await failureOf(apiRequest("/me/preferences"));
    expect(error).toMatchObject({ status: 401, code: "TOKEN_EXPIRED" });
    expect(requestsTo("/auth/refresh")).toHaveLength(1);
    expect(requestsTo("/me/preferences")).toHaveLength(2);
  });

  it("treats a 401 without an access token, or with retry off, as final", async () => {
    expect(await failureOf(apiRequest("/me"))).toMatchObject({ status: 401, code: "AUTH_REQUIRED" });
    await signInAsGuest();
    service.advanceClock(2 * HOUR);
    expect(await failureOf(apiRequest("/me", {}, false))).toMatchObject({ status: 401 });
    expect(requestsTo("/auth/refresh")).toHaveLength(0);
  });

  it("fails the request with the refresh's own error and leaves the stored credential alone", async () => {
    await signInAsGuest();
    credentials.set("active", "stored-token");
    service.advanceClock(31 * 24 * HOUR);
    const error = await failureOf(apiRequest("/me/preferences"));
    expect(error).toMatchObject({ status: 401, code: "SESSION_EXPIRED" });
    expect(credentials.get("active")).toBe("stored-token");
  });

  it("refreshes with the stored credential when none is in memory, and fails without either", async () => {
    const { accessToken } = await signInAsGuest();
    credentials.set("active", accessToken);
    state.accessToken = "";
    state.user = null;
    const answer = await refreshDesktopSession();
    expect(state.accessToken).toBe(answer.access_token);
    expect(state.user).toMatchObject({ account_state: "guest" });
    credentials.clear();
    state.accessToken = "";
    await expect(refreshDesktopSession()).rejects.toThrow(CREDENTIAL_MISSING);
  });
});

describe("failures without a usable answer", () => {
  let stub: Server | undefined;

  afterEach(async () => {
    await new Promise((resolve) => (stub ? stub.close(resolve) : resolve(undefined)));
    stub = undefined;
  });

  async function startStub(status: number): Promise<string> {
    stub = createServer((_request, response) => {
      response.writeHead(status);
      response.end();
    });
    await new Promise<void>((resolve) => stub!.listen(0, "127.0.0.1", resolve));
    return `http://127.0.0.1:${(stub.address() as AddressInfo).port}`;
  }

  it("names the status of a 500 with an empty body", async () => {
    service.routeTo(await startStub(500));
    expect(await failureOf(apiRequest("/sync/status"))).toMatchObject({
      message: "请求失败（500）",
      status: 500,
      payload: {},
    });
  });

  it("reports an unreachable service with status 0 and keeps the cause", async () => {
    const origin = await startStub(200);
    await new Promise((resolve) => stub!.close(resolve));
    stub = undefined;
    service.routeTo(origin);
    const error = await failureOf(apiRequest("/sync/status"));
    expect(error).toMatchObject({ message: "服务端暂时不可用", status: 0 });
    expect(error.cause).toBeInstanceOf(Error);
  });

  it("passes the service's message, code and body on", async () => {
    await signInAsGuest();
    const error = await failureOf(apiRequest(`/playbooks/${encodeURIComponent("no such item")}`));
    expect(error.status).toBe(404);
    expect(error.message).toBe(error.payload.message);
    expect(error.code).toBe(error.payload.code);
  });
});
