// Rate limits. Each key (a client address, an account, or both) holds a level
// that every counted event raises by one and that drains at `max` per
// `windowMs`; an event is refused while it would lift the level above `max`.
// Draining instead of a fixed window means a user who stops is let in again
// gradually, and a key that has drained to zero can be forgotten, which
// keeps the maps small; a map past its size drops the keys hit longest ago.
import { ApiError, type Reply } from "./http.js";

export interface Limit {
  max: number;
  windowMs: number;
}

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;

// Generous enough that a person (or a test suite signing in from 127.0.0.1
// all day) never meets them; small enough to make guessing and flooding slow.
export const DEFAULT_LIMITS = {
  // Wrong passwords for one account from one address: the tight limit, which
  // only that address runs into.
  loginFailuresPerAccountAndAddress: { max: 10, windowMs: 15 * MINUTE_MS },
  // Wrong passwords for one account from anywhere: guessing spread over many
  // addresses.
  loginFailuresPerAccount: { max: 100, windowMs: 15 * MINUTE_MS },
  // Wrong passwords from one address for any accounts: one password tried
  // against many e-mails.
  loginFailuresPerAddress: { max: 50, windowMs: 15 * MINUTE_MS },
  registrationsPerAddress: { max: 100, windowMs: HOUR_MS },
  guestsPerAddress: { max: 200, windowMs: HOUR_MS },
  // Password-reset and verification mail asked for by the user.
  mailsPerAccount: { max: 5, windowMs: HOUR_MS },
  mailsPerAddress: { max: 50, windowMs: HOUR_MS },
  // Sign-in pages opened (each stores a pending authorization request).
  authorizeRequestsPerAddress: { max: 300, windowMs: HOUR_MS },
} satisfies Record<string, Limit>;

export type LimitName = keyof typeof DEFAULT_LIMITS;
export type Limits = Record<LimitName, Limit>;

const DEFAULT_MAX_KEYS = 10_000;

export const TOO_MANY_ATTEMPTS = "登录尝试次数过多，请稍后再试。";
const TOO_MANY_REQUESTS = "请求过于频繁，请稍后再试。";

interface Bucket {
  level: number;
  at: number;
}

export class Throttle {
  // Insertion order is the order of the last hit: a hit moves its key last.
  private readonly buckets = new Map<string, Bucket>();

  constructor(
    private readonly limit: Limit,
    private readonly now: () => number,
    private readonly maxKeys = DEFAULT_MAX_KEYS,
  ) {}

  get size(): number {
    return this.buckets.size;
  }

  // How long until one more event is allowed; 0 when it is allowed now.
  retryAfterMs(key: string): number {
    const excess = this.level(key) + 1 - this.limit.max;
    return excess > 0 ? Math.ceil(excess / this.rate()) : 0;
  }

  hit(key: string): void {
    const level = this.level(key) + 1;
    this.buckets.delete(key);
    this.buckets.set(key, { level, at: this.now() });
    if (this.buckets.size > this.maxKeys) this.shrink();
  }

  clear(key: string): void {
    this.buckets.delete(key);
  }

  private rate(): number {
    return this.limit.max / this.limit.windowMs;
  }

  private level(key: string): number {
    const bucket = this.buckets.get(key);
    if (!bucket) return 0;
    return Math.max(0, bucket.level - (this.now() - bucket.at) * this.rate());
  }

  private shrink(): void {
    for (const key of this.buckets.keys()) if (this.level(key) === 0) this.buckets.delete(key);
    for (const key of this.buckets.keys()) {
      if (this.buckets.size <= this.maxKeys) break;
      this.buckets.delete(key);
    }
  }
}

function retryAfterSeconds(waitMs: number): number {
  return Math.max(1, Math.ceil(waitMs / 1000));
}

export function tooManyRequests(waitMs: number, message = TOO_MANY_REQUESTS, code = "TOO_MANY_REQUESTS"): ApiError {
  const seconds = retryAfterSeconds(waitMs);
  return new ApiError(429, code, message, { retry_after: seconds }, { "Retry-After": String(seconds) });
}

// A page answered 429 says when to come back, as the API's answers do.
export function withRetryAfter(reply: Reply, waitMs: number): Reply {
  return { ...reply, headers: { ...reply.headers, "Retry-After": String(retryAfterSeconds(waitMs)) } };
}

// Every limit of the service, by name; `key` is what the limit counts per
// (an address, an account or both joined).
export class Throttles {
  private readonly throttles: Record<LimitName, Throttle>;

  constructor(limits: Limits, now: () => number) {
    this.throttles = Object.fromEntries(
      Object.entries(limits).map(([name, limit]) => [name, new Throttle(limit, now)]),
    ) as Record<LimitName, Throttle>;
  }

  get(name: LimitName): Throttle {
    return this.throttles[name];
  }

  // Counts one event against each of the limits, or throws 429 when any of
  // them is spent (then nothing is counted).
  take(keys: Partial<Record<LimitName, string>>, message?: string, code?: string): void {
    this.assertAllowed(keys, message, code);
    for (const [name, key] of entries(keys)) this.throttles[name].hit(key);
  }

  assertAllowed(keys: Partial<Record<LimitName, string>>, message?: string, code?: string): void {
    const wait = this.waitMs(keys);
    if (wait > 0) throw tooManyRequests(wait, message, code);
  }

  // How long until every one of the limits allows one more event.
  waitMs(keys: Partial<Record<LimitName, string>>): number {
    return Math.max(0, ...entries(keys).map(([name, key]) => this.throttles[name].retryAfterMs(key)));
  }

  // Password guessing: the three failure limits for an account and address.
  loginWaitMs(email: string, address: string): number {
    return this.waitMs(loginKeys(email, address));
  }

  assertLoginAllowed(email: string, address: string): void {
    this.assertAllowed(loginKeys(email, address), TOO_MANY_ATTEMPTS, "TOO_MANY_ATTEMPTS");
  }

  recordLoginFailure(email: string, address: string): void {
    for (const [name, key] of entries(loginKeys(email, address))) this.throttles[name].hit(key);
  }

  // A right password forgives that address's own mistakes for the account,
  // never the wider counts.
  recordLoginSuccess(email: string, address: string): void {
    this.throttles.loginFailuresPerAccountAndAddress.clear(`${email} ${address}`);
  }
}

function loginKeys(email: string, address: string): Partial<Record<LimitName, string>> {
  return {
    loginFailuresPerAccountAndAddress: `${email} ${address}`,
    loginFailuresPerAccount: email,
    loginFailuresPerAddress: address,
  };
}

function entries(keys: Partial<Record<LimitName, string>>): [LimitName, string][] {
  return Object.entries(keys) as [LimitName, string][];
}
