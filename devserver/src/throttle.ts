// Limits password guessing: after too many failed attempts for one e-mail
// address within the window, further attempts are refused until it passes.
import { ApiError } from "./http.js";

const MAX_FAILURES = 10;
export const TOO_MANY_ATTEMPTS = "登录尝试次数过多，请 15 分钟后再试。";
const WINDOW_MS = 15 * 60 * 1000;

export class LoginThrottle {
  private readonly failures = new Map<string, number[]>();

  constructor(private readonly now: () => number) {}

  isBlocked(email: string): boolean {
    return this.recent(email).length >= MAX_FAILURES;
  }

  assertAllowed(email: string): void {
    if (this.isBlocked(email)) throw new ApiError(429, "TOO_MANY_ATTEMPTS", TOO_MANY_ATTEMPTS);
  }

  recordFailure(email: string): void {
    this.failures.set(email, [...this.recent(email), this.now()]);
  }

  recordSuccess(email: string): void {
    this.failures.delete(email);
  }

  private recent(email: string): number[] {
    const since = this.now() - WINDOW_MS;
    return (this.failures.get(email) ?? []).filter((at) => at > since);
  }
}
