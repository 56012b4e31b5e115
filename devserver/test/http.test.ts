import { describe, expect, it } from "vitest";
import { mutation, sendMutations, startGuest, startService } from "./support.js";

describe("CORS", () => {
  it("answers preflights from the app's origin and configured ones with the client's headers", async () => {
    const service = await startService({ extraOrigins: ["http://localhost:5173"] });
    for (const origin of ["lumeno://app", "http://localhost:5173"]) {
      const answer = await service.request("OPTIONS", "/api/v1/sync/mutations", {
        headers: {
          Origin: origin,
          "Access-Control-Request-Method": "POST",
          "Access-Control-Request-Headers": "idempotency-key,x-csrf-token",
        },
      });
      expect(answer.status).toBe(204);
      expect(answer.headers.get("access-control-allow-origin")).toBe(origin);
      const allowed = answer.headers.get("access-control-allow-headers")!.toLowerCase().split(", ");
      for (const header of [
        "authorization",
        "x-csrf-token",
        "x-device-key",
        "x-device-name",
        "x-client-platform",
        "idempotency-key",
        "if-match",
        "content-type",
      ]) {
        expect(allowed).toContain(header);
      }
      expect(answer.headers.get("access-control-allow-methods")).toContain("PATCH");
    }
  });

  it("gives other origins no CORS headers and refuses their preflights", async () => {
    const service = await startService();
    const preflight = await service.request("OPTIONS", "/api/v1/me", {
      headers: { Origin: "https://evil.example", "Access-Control-Request-Method": "GET" },
    });
    expect(preflight).toMatchObject({ status: 403, body: { code: "CORS_ORIGIN_FORBIDDEN" } });
    const plain = await service.request("GET", "/api/v1/templates", { headers: { Origin: "https://evil.example" } });
    expect(plain.headers.get("access-control-allow-origin")).toBeNull();
    const app = await service.request("GET", "/api/v1/templates", { headers: { Origin: "lumeno://app" } });
    expect(app.headers.get("access-control-allow-origin")).toBe("lumeno://app");
  });
});

describe("errors", () => {
  it("answers every failure as JSON with a message and an upper-case code", async () => {
    const service = await startService();
    const client = await startGuest(service);
    const workspaceId = await client.personalWorkspaceId();
    const cases: [() => Promise<{ status: number; body: any }>, number, string][] = [
      [() => service.request("GET", "/api/v1/no-such-thing"), 404, "NOT_FOUND"],
      [() => service.request("PUT", "/api/v1/me"), 405, "METHOD_NOT_ALLOWED"],
      [() => service.request("GET", "/api/v1/me"), 401, "AUTH_REQUIRED"],
      [() => service.request("GET", "/api/v1/me", { headers: { Authorization: "Bearer nope" } }), 401, "INVALID_TOKEN"],
      [() => client.call("PATCH", "/me/preferences", "[1,2]"), 400, "INVALID_JSON"],
      [() => client.call("GET", "/playbooks/%E0%A4%A"), 400, "INVALID_PATH"],
      [() => client.call("GET", `/sync/delta?workspace_id=${workspaceId}&cursor=-1`), 400, "VALIDATION_FAILED"],
      [
        () =>
          client.call("POST", "/playbooks", {
            workspace_id: workspaceId,
            title: "t",
            body: "b".repeat(2 * 1024 * 1024),
          }),
        413,
        "PAYLOAD_TOO_LARGE",
      ],
    ];
    for (const [send, status, code] of cases) {
      const answer = await send();
      expect([answer.status, answer.body.code]).toEqual([status, code]);
      expect(answer.body.message).toEqual(expect.any(String));
    }
    // An oversized body leaves the service answering as before.
    expect((await client.call("GET", "/me")).status).toBe(200);
  });

  it("fails only the paths given a failure rate, with 503 INJECTED_FAULT", async () => {
    const service = await startService({ faults: { failure_rates: { "/sync": 1 } } });
    const guest = await startGuest(service);
    expect(await guest.call("GET", "/sync/status")).toMatchObject({ status: 503, body: { code: "INJECTED_FAULT" } });
    expect((await guest.call("GET", "/me")).status).toBe(200);
    await service.dev("PUT", "/faults", { failure_rates: {} });
    expect((await guest.call("GET", "/sync/status")).status).toBe(200);
    expect((await service.dev("PUT", "/faults", { failure_rates: { "/sync": 2 } })).body.code).toBe(
      "VALIDATION_FAILED",
    );
  });

  it("handles requests under a lost-answer prefix in full, then closes the connection without an answer", async () => {
    const service = await startService();
    const guest = await startGuest(service);
    const operation = mutation(await guest.personalWorkspaceId(), "lost-answer-item");
    await service.dev("PUT", "/faults", { answer_loss_rates: { "/sync/mutations": 1 } });
    await expect(sendMutations(guest, [operation], "sync-lost-answer")).rejects.toThrow();
    expect((await guest.call("GET", "/sync/status")).status).toBe(200);

    await service.dev("PUT", "/faults", { answer_loss_rates: {} });
    // The batch was applied: sent again, its stored answer is replayed.
    const again = await sendMutations(guest, [operation], "sync-lost-answer");
    expect(again.headers.get("idempotent-replayed")).toBe("true");
    expect(again.body.results).toMatchObject([{ status: "applied", version: 1 }]);
    expect((await service.dev("PUT", "/faults", { answer_loss_rates: { sync: 0.5 } })).body.code).toBe(
      "VALIDATION_FAILED",
    );
  });

  it("has no dev controls unless started with them", async () => {
    const service = await startService({ devControls: false });
    expect((await service.dev("GET", "/mail")).status).toBe(404);
  });
});

describe("template catalog", () => {
  it("serves a dozen published templates in Chinese and English without credentials", async () => {
    const service = await startService();
    const answer = await service.request("GET", "/api/v1/templates");
    expect(answer.status).toBe(200);
    const { items } = answer.body;
    expect(items).toHaveLength(12);
    expect(new Set(items.map((t: { published: { language: string } }) => t.published.language))).toEqual(
      new Set(["zh-CN", "en-US"]),
    );
    for (const template of items) {
      expect(template).toMatchObject({
        id: expect.any(String),
        slug: expect.any(String),
        published: {
          version: expect.any(Number),
          kind: expect.stringMatching(/^(prompt|content_skill)$/),
          title: expect.any(String),
          body: expect.stringContaining("{{"),
        },
      });
    }
    const revalidated = await service.request("GET", "/api/v1/templates", {
      headers: { "If-None-Match": answer.headers.get("etag")! },
    });
    expect(revalidated.status).toBe(304);
  });
});
