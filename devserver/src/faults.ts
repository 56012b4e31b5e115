// Fault injection, so that client and end-to-end tests can meet a slow,
// flaky or forgetful service on purpose. Everything is off by default.
import { setTimeout as sleep } from "node:timers/promises";
import { ApiError, isRecord } from "./http.js";
import { invalid } from "./validation.js";

export interface FaultSettings {
  // Added before every API answer.
  latency_ms: number;
  // API path prefix (below /api/v1, e.g. "/sync/mutations") → share of requests failed with 503.
  failure_rates: Record<string, number>;
  // Live event sockets are closed at once, and new ones right after they open.
  drop_sockets: boolean;
  // Every change-feed read answers 410 CURSOR_EXPIRED.
  expire_cursors: boolean;
  // E-mail delivery fails.
  fail_mail: boolean;
}

export function noFaults(): FaultSettings {
  return { latency_ms: 0, failure_rates: {}, drop_sockets: false, expire_cursors: false, fail_mail: false };
}

export class Faults {
  private current: FaultSettings;

  constructor(
    initial: FaultSettings,
    private readonly onDropSockets: () => void,
    private readonly random: () => number = Math.random,
  ) {
    this.current = initial;
  }

  get settings(): FaultSettings {
    return this.current;
  }

  // Applies a partial update (as sent to the dev control) after checking it whole.
  update(patch: Record<string, unknown>): FaultSettings {
    const next = { ...this.current };
    if ("latency_ms" in patch) {
      const value = patch.latency_ms;
      if (typeof value !== "number" || !Number.isInteger(value) || value < 0 || value > 60_000) {
        throw invalid("latency_ms", "latency_ms 必须是 0 到 60000 之间的整数。");
      }
      next.latency_ms = value;
    }
    if ("failure_rates" in patch) next.failure_rates = parseFailureRates(patch.failure_rates);
    for (const flag of ["drop_sockets", "expire_cursors", "fail_mail"] as const) {
      if (!(flag in patch)) continue;
      if (typeof patch[flag] !== "boolean") throw invalid(flag, `${flag} 必须是布尔值。`);
      next[flag] = patch[flag] as boolean;
    }
    this.current = next;
    if (next.drop_sockets) this.onDropSockets();
    return next;
  }

  // Runs before an API request is handled: waits the added latency, then
  // fails the request when its path draws an injected failure.
  async beforeRequest(apiPath: string): Promise<void> {
    if (this.current.latency_ms > 0) await sleep(this.current.latency_ms);
    for (const [prefix, rate] of Object.entries(this.current.failure_rates)) {
      if (apiPath.startsWith(prefix) && this.random() < rate) {
        throw new ApiError(503, "INJECTED_FAULT", "服务端暂时不可用（模拟故障）。");
      }
    }
  }
}

export function parseFailureRates(value: unknown): Record<string, number> {
  if (!isRecord(value)) throw invalid("failure_rates", "failure_rates 必须是对象。");
  const rates: Record<string, number> = {};
  for (const [prefix, rate] of Object.entries(value)) {
    if (!prefix.startsWith("/") || typeof rate !== "number" || rate < 0 || rate > 1) {
      throw invalid("failure_rates", "failure_rates 的键是以 / 开头的路径，值是 0 到 1 之间的数。");
    }
    rates[prefix] = rate;
  }
  return rates;
}
