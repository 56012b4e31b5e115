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
  // API path prefix → share of requests handled in full whose answer is then
  // lost: the connection closes without a response, as when the network
  // fails after the service acted. Tests idempotent retries.
  answer_loss_rates: Record<string, number>;
  // Live event sockets are closed at once, and new ones right after they open.
  drop_sockets: boolean;
  // Every change-feed read answers 410 CURSOR_EXPIRED.
  expire_cursors: boolean;
  // E-mail delivery fails.
  fail_mail: boolean;
}

export function noFaults(): FaultSettings {
  return {
    latency_ms: 0,
    failure_rates: {},
    answer_loss_rates: {},
    drop_sockets: false,
    expire_cursors: false,
    fail_mail: false,
  };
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
    for (const field of ["failure_rates", "answer_loss_rates"] as const) {
      if (field in patch) next[field] = parseRates(field, patch[field]);
    }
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
    if (this.draws(this.current.failure_rates, apiPath)) {
      throw new ApiError(503, "INJECTED_FAULT", "服务端暂时不可用（模拟故障）。");
    }
  }

  // Asked once an API request has been handled: whether its answer is lost.
  losesAnswer(apiPath: string): boolean {
    return this.draws(this.current.answer_loss_rates, apiPath);
  }

  private draws(rates: Record<string, number>, apiPath: string): boolean {
    return Object.entries(rates).some(([prefix, rate]) => apiPath.startsWith(prefix) && this.random() < rate);
  }
}

export function parseRates(field: string, value: unknown): Record<string, number> {
  if (!isRecord(value)) throw invalid(field, `${field} 必须是对象。`);
  const rates: Record<string, number> = {};
  for (const [prefix, rate] of Object.entries(value)) {
    if (!prefix.startsWith("/") || typeof rate !== "number" || rate < 0 || rate > 1) {
      throw invalid(field, `${field} 的键是以 / 开头的路径，值是 0 到 1 之间的数。`);
    }
    rates[prefix] = rate;
  }
  return rates;
}
