import { describe, expect, it } from "vitest";
import { Throttle } from "../src/throttle.js";
import { mutation, registeredClient, sendMutations, startGuest, startService } from "./support.js";

describe("throttle map", () => {
  it("stays within its size: decayed keys go first, then the least recently hit", () => {
    let now = 0;
    const throttle = new Throttle({ max: 1, windowMs: 1000 }, () => now, 3);
    throttle.hit("decayed");
    now = 1000;
    for (const key of ["b", "c", "d"]) throttle.hit(key);
    expect(throttle.size).toBe(3);
    expect(throttle.retryAfterMs("decayed")).toBe(0);
    throttle.hit("e");
    expect(throttle.size).toBe(3);
    expect(["b", "c", "d", "e"].map((key) => throttle.retryAfterMs(key) > 0)).toEqual([false, true, true, true]);
  });
});

describe("guest clean-up", () => {
  it("purges expired guests and their items on a timer, and leaves live accounts alone", async () => {
    const service = await startService({ purgeIntervalMs: 20 });
    const guest = await startGuest(service);
    const account = await registeredClient(service);
    const workspaceId = await guest.personalWorkspaceId();
    expect((await sendMutations(guest, [mutation(workspaceId, "guest-item")])).status).toBe(200);
    const db = service.server.app.db;
    const count = (sql: string, ...args: unknown[]) => (db.prepare(sql).get(...args) as { n: number }).n;
    service.clock.advance(31 * 24 * 3600_000);
    await expect
      .poll(() => count("SELECT count(*) AS n FROM users WHERE id = ?", guest.userId), { timeout: 5000, interval: 20 })
      .toBe(0);
    expect(count("SELECT count(*) AS n FROM playbooks WHERE workspace_id = ?", workspaceId)).toBe(0);
    expect(count("SELECT count(*) AS n FROM users WHERE id = ?", account.userId)).toBe(1);
  });
});
