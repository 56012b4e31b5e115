import { describe, expect, it } from "vitest";
import { mutation, openEvents, rawRequest, registeredClient, sendMutations, startGuest, startService } from "./support.js";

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
    // The client reads Retry-After on a 429; a page only sees exposed headers.
    expect(app.headers.get("access-control-expose-headers")).toContain("Retry-After");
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

describe("callers the service answers", () => {
  it("refuses a Host other than the bound address on the API, the dev controls, pages and the event socket", async () => {
    const service = await startService();
    const port = service.server.port;
    for (const path of ["/api/v1/templates", "/__dev/mail", "/"]) {
      const answer = await rawRequest(service, "GET", path, { headers: { Host: `rebound.example:${port}` } });
      expect([path, answer.status, answer.body.code]).toEqual([path, 403, "HOST_NOT_ALLOWED"]);
    }
    for (const host of [`127.0.0.1:${port}`, `localhost:${port}`]) {
      expect((await rawRequest(service, "GET", "/api/v1/templates", { headers: { Host: host } })).status).toBe(200);
    }
    const client = await startGuest(service);
    await expect(openEvents(service, client, { Host: `rebound.example:${port}` })).rejects.toThrow("403");
  });

  it("refuses a body of another content type on every JSON endpoint, the dev controls included", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const signedIn = {
      Host: new URL(service.url).host,
      Authorization: `Bearer ${client.token}`,
      "X-Device-Key": client.deviceKey,
      "X-CSRF-Token": client.session.csrf_token,
    };
    const revoke = JSON.stringify({ user_id: client.userId });
    for (const [contentType, status] of [
      ["text/plain", 415],
      ["application/x-www-form-urlencoded", 415],
      [undefined, 415],
      ["application/json; charset=utf-8", 200],
    ] as const) {
      // A JSON body labelled text/plain is what any web page may post without asking.
      const headers = { ...signedIn, ...(contentType ? { "Content-Type": contentType } : {}) };
      const preferences = await rawRequest(service, "PATCH", "/api/v1/me/preferences", {
        headers,
        body: '{"locale":"en-US"}',
      });
      expect([contentType, preferences.status]).toEqual([contentType, status]);
      if (status === 415) {
        expect(preferences.body.code).toBe("UNSUPPORTED_MEDIA_TYPE");
        const dev = await rawRequest(service, "POST", "/__dev/sessions/revoke", { headers, body: revoke });
        expect([contentType, dev.status]).toEqual([contentType, 415]);
      }
    }
    // The refused dev calls changed nothing; a body-less POST needs no type.
    expect((await client.call("GET", "/me")).status).toBe(200);
    expect((await rawRequest(service, "POST", "/api/v1/auth/logout", { headers: signedIn })).status).toBe(204);
  });

  it("keeps tokens in paths and queries out of the request log", async () => {
    const lines: string[] = [];
    const service = await startService({ log: (line) => lines.push(line) });
    const [owner, member] = [await registeredClient(service), await registeredClient(service)];
    const team = await owner.ok("POST", "/teams", { name: "Team" });
    const invitation = await owner.ok("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
    await member.ok("POST", `/invitations/${invitation.token}/accept`);
    await member.call("GET", `/invitations/${invitation.token}/accept`);
    await fetch(`${service.url}/api/v1/auth/verify-email?token=query-secret`);
    const log = lines.join("\n");
    expect(log).not.toContain(invitation.token);
    expect(log).not.toContain("query-secret");
    expect(log).toContain("POST /api/v1/invitations/[redacted]/accept 200");
    expect(log).toContain("GET /api/v1/invitations/[redacted]/accept 405");
  });
});
