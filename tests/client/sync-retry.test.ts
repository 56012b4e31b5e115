// The automatic repeat of a failed sync pass: how long it waits when the
// service said how long to wait, and when it did not.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { retryAfterMs } from "../../client/core/platform/request-error";
import { setRenderer } from "../../client/core/render";
import { state } from "../../client/core/state";
import { syncAll } from "../../client/core/sync/sync";
import { resetState } from "./support/state";

const statusCalls: number[] = [];

function answerStatusWith(status: number, headers: Record<string, string>) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      if (String(url).includes("/sync/status")) statusCalls.push(Date.now());
      return new Response(JSON.stringify({ message: "稍后再试", code: "TOO_MANY_REQUESTS" }), {
        status,
        headers: { "Content-Type": "application/json", ...headers },
      });
    }),
  );
}

beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse("2026-05-01T08:00:00Z") });
  resetState();
  setRenderer(() => undefined);
  statusCalls.length = 0;
  state.user = { id: "user-1" };
  state.accessToken = "token";
  window.lumenoHost = { invoke: async () => null, listen: () => () => {} };
});

afterEach(() => {
  resetState();
  delete window.lumenoHost;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("sync retry", () => {
  it.each([
    ["Retry-After in seconds", 429, { "Retry-After": "120" }, 120_000],
    ["Retry-After as a date", 503, { "Retry-After": new Date(Date.parse("2026-05-01T08:01:30Z")).toUTCString() }, 90_000],
    ["no Retry-After: the first back-off step", 503, {}, 5_000],
  ])("waits as the answer says with %s", async (_case, status, headers, wait) => {
    answerStatusWith(status, headers);
    await expect(syncAll()).rejects.toMatchObject({ status });
    expect(statusCalls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(statusCalls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(statusCalls).toHaveLength(2);
  });

  it.each([
    ["", null],
    ["abc", null],
    ["0", 0],
    ["Thu, 01 Jan 1970 00:00:00 GMT", 0],
  ])("reads Retry-After %j as %j", (header, expected) => {
    expect(retryAfterMs(header)).toBe(expected);
  });
});
