import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  authorizeUrl,
  browserSignIn,
  Client,
  exchangeCode,
  hiddenField,
  loopbackListener,
  newDeviceKey,
  newPkce,
  openEvents,
  rawRequest,
  registeredClient,
  startGuest,
  startService,
  submitForm,
  type TestService,
} from "./support.js";

const PASSWORD = "correct horse battery";
const DEMO = "demo@lumeno.test";

async function registeredEmail(service: TestService): Promise<string> {
  const client = await registeredClient(service);
  return client.session.user.email;
}

describe("browser sign-in with PKCE", () => {
  it("signs in through the page, redirects to the loopback listener and exchanges the code once", async () => {
    const service = await startService();
    const email = await registeredEmail(service);
    const { query, redirectUri, pkce } = await browserSignIn(service, email, PASSWORD);
    expect(query.get("state")).toBe(pkce.state);
    const code = query.get("code")!;

    const deviceKey = newDeviceKey();
    const exchanged = await exchangeCode(
      service,
      { code, redirect_uri: redirectUri, code_verifier: pkce.verifier },
      deviceKey,
    );
    expect(exchanged.status).toBe(200);
    expect(exchanged.body.csrf_token).toEqual(expect.any(String));
    expect(exchanged.body.device.id).toEqual(expect.any(String));
    const client = new Client(service, exchanged.body, deviceKey);
    expect((await client.ok("GET", "/me")).email).toBe(email);

    // A replayed code is refused and also ends the session it gave.
    const replay = await exchangeCode(
      service,
      { code, redirect_uri: redirectUri, code_verifier: pkce.verifier },
      deviceKey,
    );
    expect(replay.body.code).toBe("INVALID_GRANT");
    expect((await client.call("GET", "/me")).body.code).toBe("SESSION_REVOKED");
  });

  it.each([
    ["a wrong verifier", { code_verifier: "x".repeat(64) }, "INVALID_GRANT"],
    ["another redirect URI", { redirect_uri: "http://127.0.0.1:1/oauth/callback" }, "INVALID_GRANT"],
    ["an unknown client", { client_id: "other-app" }, "INVALID_CLIENT"],
    ["another grant type", { grant_type: "password" }, "UNSUPPORTED_GRANT_TYPE"],
    ["a verifier of the wrong shape", { code_verifier: "short" }, "INVALID_REQUEST"],
  ])("refuses an exchange with %s", async (_case, override, code) => {
    const service = await startService();
    const signIn = await browserSignIn(service, await registeredEmail(service), PASSWORD);
    const answer = await exchangeCode(service, {
      code: signIn.query.get("code")!,
      redirect_uri: signIn.redirectUri,
      code_verifier: signIn.pkce.verifier,
      ...override,
    });
    expect(answer.status).toBeGreaterThanOrEqual(400);
    expect(answer.body.code).toBe(code);
  });

  it("refuses a code after its short life and a code exchanged without a device key", async () => {
    const service = await startService();
    const email = await registeredEmail(service);
    const late = await browserSignIn(service, email, PASSWORD);
    service.clock.advance(61_000);
    const fields = { code: late.query.get("code")!, redirect_uri: late.redirectUri, code_verifier: late.pkce.verifier };
    expect((await exchangeCode(service, fields)).body.code).toBe("INVALID_GRANT");

    const anonymous = await browserSignIn(service, email, PASSWORD);
    const answer = await service.request("POST", "/api/v1/auth/oauth/token", {
      body: new URLSearchParams({
        grant_type: "authorization_code",
        client_id: "lumeno-desktop",
        code: anonymous.query.get("code")!,
        redirect_uri: anonymous.redirectUri,
        code_verifier: anonymous.pkce.verifier,
      }).toString(),
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
    });
    expect(answer.body.code).toBe("DEVICE_KEY_REQUIRED");
  });

  it("never redirects to an address that is not a loopback listener", async () => {
    const service = await startService();
    for (const redirectUri of [
      "https://evil.example/cb",
      "http://example.com:8000/cb",
      "http://127.0.0.1/cb",
      "http://user:pw@127.0.0.1:9/cb",
    ]) {
      const response = await fetch(authorizeUrl(service, redirectUri, newPkce()), { redirect: "manual" });
      expect(response.status).toBe(400);
      expect(response.headers.get("location")).toBeNull();
    }
  });

  it("redirects refusals with error_description and the state", async () => {
    const service = await startService();
    const { redirectUri } = await loopbackListener();
    const pkce = newPkce();
    const plain = await fetch(authorizeUrl(service, redirectUri, pkce, { code_challenge_method: "plain" }), {
      redirect: "manual",
    });
    const refused = new URL(plain.headers.get("location")!).searchParams;
    expect(refused.get("error")).toBe("invalid_request");
    expect(refused.get("state")).toBe(pkce.state);
    expect(refused.get("code")).toBeNull();

    const chinese = { "Accept-Language": "zh-CN,zh;q=0.9,en;q=0.8" };
    const page = await (await fetch(authorizeUrl(service, redirectUri, pkce), { headers: chinese })).text();
    const cancelled = await submitForm(
      service,
      "/api/v1/auth/oauth/authorize",
      { request: hiddenField(page, "request"), action: "cancel" },
      chinese,
    );
    const query = new URL(cancelled.headers.get("location")!).searchParams;
    expect(query.get("error_description")).toBe("你已取消登录。");
    expect(query.get("state")).toBe(pkce.state);
  });

  it("shows the form again on a wrong password, keeping the typed e-mail and escaping it", async () => {
    const service = await startService();
    const { redirectUri } = await loopbackListener();
    const page = await (await fetch(authorizeUrl(service, redirectUri, newPkce()))).text();
    const response = await submitForm(service, "/api/v1/auth/oauth/authorize", {
      request: hiddenField(page, "request"),
      email: `"><script>x</script>@example.test`,
      password: "wrong password",
    });
    expect(response.status).toBe(401);
    const again = await response.text();
    expect(again).toContain("The e-mail or password is not correct.");
    expect(again).not.toContain("<script>x");
  });

  it("creates a pending account from the registration page and verifies it through the mailed link", async () => {
    const service = await startService();
    const { redirectUri, callback } = await loopbackListener();
    const pkce = newPkce();
    const signInPage = await (await fetch(authorizeUrl(service, redirectUri, pkce))).text();
    const request = hiddenField(signInPage, "request");
    const registerPage = await (await fetch(`${service.url}/api/v1/auth/oauth/register?request=${request}`)).text();
    const response = await submitForm(service, "/api/v1/auth/oauth/register", {
      request: hiddenField(registerPage, "request"),
      email: "New.Person@Example.test",
      display_name: "New Person",
      password: PASSWORD,
    });
    await fetch(response.headers.get("location")!);
    const query = await callback;
    const deviceKey = newDeviceKey();
    const session = await exchangeCode(
      service,
      { code: query.get("code")!, redirect_uri: redirectUri, code_verifier: pkce.verifier },
      deviceKey,
    );
    expect(session.body.user).toMatchObject({
      email: "new.person@example.test",
      account_state: "pending",
      email_verified_at: null,
    });

    const mail = (await service.dev("GET", "/mail?to=new.person@example.test")).body.items;
    expect(mail).toHaveLength(1);
    expect((await fetch(mail[0].link)).status).toBe(200);
    expect((await fetch(mail[0].link)).status).toBe(400);
    const me = await new Client(service, session.body, deviceKey).ok("GET", "/me");
    expect(me).toMatchObject({ account_state: "registered", email_verified_at: expect.any(String) });
  });
});

describe("sessions", () => {
  it("rotates the token on refresh: the old one is dead, the new one works, no CSRF token needed", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const old = client.session;
    const refreshed = await service.request("POST", "/api/v1/auth/refresh", {
      headers: { Authorization: `Bearer ${old.access_token}`, "X-Device-Key": client.deviceKey },
    });
    expect(refreshed.status).toBe(200);
    expect(refreshed.body.access_token).not.toBe(old.access_token);
    expect(refreshed.body.user.id).toBe(old.user.id);
    expect((await client.call("GET", "/me")).body.code).toBe("SESSION_REVOKED");
    client.session = refreshed.body;
    expect((await client.call("GET", "/me")).status).toBe(200);
  });

  it("answers 401 on an expired token and still refreshes it within the refresh window", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    service.clock.advance(3601_000);
    expect((await client.call("GET", "/me")).body).toMatchObject({
      code: "TOKEN_EXPIRED",
      message: expect.any(String),
    });
    const refreshed = await client.call("POST", "/auth/refresh");
    expect(refreshed.status).toBe(200);
    service.clock.advance(31 * 24 * 3600_000);
    client.session = refreshed.body;
    expect((await client.call("POST", "/auth/refresh")).body.code).toBe("SESSION_EXPIRED");
  });

  it("binds a session to its device and requires the CSRF token on changes", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const elsewhere = await client.call("POST", "/auth/refresh", undefined, { "X-Device-Key": newDeviceKey() });
    expect(elsewhere.body.code).toBe("DEVICE_MISMATCH");
    expect(
      (await client.call("PATCH", "/me/preferences", { locale: "en-US" }, { "X-CSRF-Token": "forged" })).status,
    ).toBe(403);
    expect((await client.call("PATCH", "/me/preferences", { locale: "en-US" })).body).toEqual({ locale: "en-US" });
    expect((await client.call("GET", "/me/preferences")).body).toEqual({ locale: "en-US" });
    expect((await client.call("PATCH", "/me/preferences", { locale: "fr-FR" })).body.code).toBe("VALIDATION_FAILED");
  });

  it("requires the device key on every signed-in call, on refresh and on the event socket", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const withoutKey = { "X-Device-Key": "" };
    // An empty value stands for a missing header: the test client always sends one.
    for (const answer of [
      await service.request("GET", "/api/v1/me", { headers: { Authorization: `Bearer ${client.token}` } }),
      await service.request("POST", "/api/v1/auth/refresh", { headers: { Authorization: `Bearer ${client.token}` } }),
      await client.call("GET", "/sync/status", undefined, withoutKey),
    ]) {
      expect([answer.status, answer.body.code]).toEqual([401, "DEVICE_KEY_REQUIRED"]);
    }
    await expect(openEvents(service, { token: client.token, deviceKey: null })).rejects.toThrow("401");
    await expect(openEvents(service, { token: client.token, deviceKey: newDeviceKey() })).rejects.toThrow("401");
    // Another device's refresh is refused and leaves the session working.
    const elsewhere = await client.call("POST", "/auth/refresh", undefined, { "X-Device-Key": newDeviceKey() });
    expect(elsewhere.body.code).toBe("DEVICE_MISMATCH");
    expect((await client.call("GET", "/me")).status).toBe(200);
    await openEvents(service, client);
  });

  it("answers a refresh whose answer was lost with the same new session, within 60 s and from the same device", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const first = client.session;
    const rotated = await client.ok("POST", "/auth/refresh");
    service.clock.advance(59_000);
    client.session = first;
    const again = await client.ok("POST", "/auth/refresh");
    expect(again.access_token).toBe(rotated.access_token);
    expect(again.csrf_token).toBe(rotated.csrf_token);
    client.session = rotated;
    expect((await client.call("GET", "/me")).status).toBe(200);
    expect((await client.ok("POST", "/auth/refresh")).access_token).not.toBe(rotated.access_token);
  });

  it.each([
    ["after 60 s", (service: TestService) => service.clock.advance(61_000), false],
    ["from another device", () => undefined, true],
    [
      "once the next token was rotated too",
      async (_service: TestService, client: Client) => {
        client.session = await client.ok("POST", "/auth/refresh");
      },
      false,
    ],
  ])("revokes the whole session chain when a rotated token is replayed %s", async (_case, arrange, otherDevice) => {
    const service = await startService();
    const client = await registeredClient(service);
    const first = client.session;
    client.session = await client.ok("POST", "/auth/refresh");
    await arrange(service, client);
    const socket = await openEvents(service, client);
    const replayer = new Client(service, first, otherDevice ? newDeviceKey() : client.deviceKey);
    const replay = await replayer.call("POST", "/auth/refresh");
    expect([replay.status, replay.body.code]).toEqual([401, "SESSION_REVOKED"]);
    expect((await client.call("GET", "/me")).body.code).toBe("SESSION_REVOKED");
    expect(await socket.next()).toEqual({ type: "auth_revoked" });
  });

  it("ends a session at its maximum age however often it is refreshed", async () => {
    const service = await startService({ sessionMaxAgeSeconds: 10 * 24 * 3600 });
    const client = await registeredClient(service);
    for (let day = 3; day <= 9; day += 3) {
      service.clock.advance(3 * 24 * 3600_000);
      client.session = await client.ok("POST", "/auth/refresh");
    }
    service.clock.advance(24 * 3600_000 + 1);
    expect((await client.call("POST", "/auth/refresh")).body.code).toBe("SESSION_EXPIRED");
  });

  it("ends the session on sign-out", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    expect((await client.call("POST", "/auth/logout")).status).toBe(204);
    expect((await client.call("GET", "/me")).status).toBe(401);
  });
});

describe("guests and binding", () => {
  it("resumes the same guest on the same device and starts another on a new one", async () => {
    const service = await startService();
    const first = await startGuest(service);
    const again = await startGuest(service, first.deviceKey);
    const other = await startGuest(service);
    expect(first.session.user).toMatchObject({
      account_state: "guest",
      email: "",
      guest_expires_at: expect.any(String),
    });
    expect(again.userId).toBe(first.userId);
    expect(other.userId).not.toBe(first.userId);
    expect((await service.request("POST", "/api/v1/auth/guest")).body.code).toBe("DEVICE_KEY_REQUIRED");
  });

  it("registers a guest in place: same account, pending, a verification mail; the e-mail must be free", async () => {
    const service = await startService();
    const taken = await registeredClient(service);
    const guest = await startGuest(service);
    const inUse = await guest.call("POST", "/auth/bind/register", {
      email: taken.session.user.email,
      password: PASSWORD,
    });
    expect(inUse).toMatchObject({ status: 409, body: { code: "EMAIL_IN_USE" } });

    const bound = await guest.call("POST", "/auth/bind/register", {
      email: "fresh@example.test",
      password: PASSWORD,
      display_name: "Fresh",
    });
    expect(bound.body).toMatchObject({
      verification_required: true,
      user: { id: guest.userId, account_state: "pending" },
    });
    expect((await guest.call("GET", "/me")).status).toBe(401);
    expect((await service.dev("GET", "/mail?to=fresh@example.test")).body.items[0].purpose).toBe("verify");
  });

  it("still hands over the session when the verification mail cannot be sent", async () => {
    const service = await startService({ faults: { fail_mail: true } });
    const guest = await startGuest(service);
    const bound = await guest.call("POST", "/auth/bind/register", { email: "nomail@example.test", password: PASSWORD });
    expect(bound.status).toBe(502);
    expect(bound.body).toMatchObject({ code: "EMAIL_DELIVERY_FAILED", user: { account_state: "pending" } });
    const client = new Client(service, bound.body, guest.deviceKey);
    expect((await client.ok("GET", "/me")).account_state).toBe("pending");
  });

  it.each([
    ["merge", 2],
    ["discard", 1],
  ])("binds a guest to an existing account with %s", async (mode, expectedItems) => {
    const service = await startService({ seedPassword: PASSWORD });
    const guest = await startGuest(service);
    await guest.ok("POST", "/playbooks", {
      workspace_id: await guest.personalWorkspaceId(),
      title: "Guest note",
      body: "kept?",
    });
    const wrong = await guest.call("POST", "/auth/bind/login", { email: "demo@lumeno.test", password: "not it", mode });
    expect(wrong.body.code).toBe("INVALID_CREDENTIALS");

    const bound = await guest.call("POST", "/auth/bind/login", { email: "demo@lumeno.test", password: PASSWORD, mode });
    expect(bound.body.user.email).toBe("demo@lumeno.test");
    expect((await guest.call("GET", "/me")).status).toBe(401);
    const account = new Client(service, bound.body, guest.deviceKey);
    const snapshot = await account.ok("GET", `/sync/bootstrap?workspace_id=${await account.personalWorkspaceId()}`);
    expect(snapshot.items.filter((item: { title: string }) => item.title === "Guest note")).toHaveLength(
      expectedItems - 1,
    );
    // A new guest start on the device makes a new guest: the old one is gone.
    expect((await startGuest(service, guest.deviceKey)).userId).not.toBe(guest.userId);
  });
});

// Tests lower only the limit they are about, over a day's window.
const DAY_WINDOW = 24 * 3600_000;

function retryAfterSeconds(answer: { headers: Headers }): number {
  return Number(answer.headers.get("retry-after"));
}

describe("password guessing", () => {
  it("locks an account out for one address only, and lets it in again as the failures decay", async () => {
    const service = await startService({ seedPassword: PASSWORD });
    const attempt = async (password: string, from: string) => {
      const guest = await startGuest(service);
      return rawRequest(service, "POST", "/api/v1/auth/bind/login", {
        from,
        headers: {
          Host: new URL(service.url).host,
          "Content-Type": "application/json",
          Authorization: `Bearer ${guest.token}`,
          "X-Device-Key": guest.deviceKey,
          "X-CSRF-Token": guest.session.csrf_token,
        },
        body: JSON.stringify({ email: "demo@lumeno.test", password, mode: "discard" }),
      });
    };
    for (let i = 0; i < 10; i += 1) expect((await attempt(`wrong ${i}`, "127.0.0.1")).status).toBe(401);
    const locked = await attempt(PASSWORD, "127.0.0.1");
    expect(locked).toMatchObject({ status: 429, body: { code: "TOO_MANY_ATTEMPTS" } });
    expect(retryAfterSeconds(locked)).toBeGreaterThan(0);
    expect((await attempt(PASSWORD, "127.0.0.2")).status).toBe(200);
    // One failure has decayed by the time Retry-After has passed.
    service.clock.advance(retryAfterSeconds(locked) * 1000);
    expect((await attempt(PASSWORD, "127.0.0.1")).status).toBe(200);
  });

  it.each([
    ["many accounts from one address", "loginFailuresPerAddress", (i: number) => [`nobody${i}@example.test`, "127.0.0.1"]],
    ["one account from many addresses", "loginFailuresPerAccount", (i: number) => [DEMO, `127.0.0.${i + 2}`]],
  ] as const)("limits wrong passwords for %s", async (_case, limit, who) => {
    const limits = { [limit]: { max: 3, windowMs: DAY_WINDOW } };
    const service = await startService({ seedPassword: PASSWORD, limits });
    const submit = async (i: number) => {
      const { redirectUri } = await loopbackListener();
      const page = await (await fetch(authorizeUrl(service, redirectUri, newPkce()))).text();
      const [email, from] = who(i);
      return rawRequest(service, "POST", "/api/v1/auth/oauth/authorize", {
        from,
        headers: { Host: new URL(service.url).host, "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams({
          request: hiddenField(page, "request"),
          email,
          password: "wrong password",
          action: "sign-in",
        }).toString(),
      });
    };
    for (let i = 0; i < 3; i += 1) expect((await submit(i)).status).toBe(401);
    const refused = await submit(3);
    expect(refused.status).toBe(429);
    expect(retryAfterSeconds(refused)).toBeGreaterThan(0);
  });
});

// Each case prepares what it needs and answers the action it repeats.
const newGuest = (service: TestService) => () =>
  service.request("POST", "/api/v1/auth/guest", { headers: { "X-Device-Key": newDeviceKey() } });
const mailRequest = (path: string) => (service: TestService) => () =>
  service.request("POST", `/api/v1/auth/${path}`, { body: { email: "someone@example.test" } });

describe("throttles on sign-up, guests, mail and sign-in pages", () => {
  it.each([
    ["guest starts", "guestsPerAddress", newGuest],
    [
      "registrations",
      "registrationsPerAddress",
      async (service: TestService) => async () => {
        const guest = await startGuest(service);
        return guest.call("POST", "/auth/bind/register", { email: `${randomUUID()}@example.test`, password: PASSWORD });
      },
    ],
    ["password reset mails", "mailsPerAccount", mailRequest("request-password-reset")],
    ["verification mails", "mailsPerAccount", mailRequest("resend-verification")],
    ["sign-in pages", "authorizeRequestsPerAddress", async (service: TestService) => {
      const { redirectUri } = await loopbackListener();
      return async () => {
        const response = await fetch(authorizeUrl(service, redirectUri, newPkce()));
        return { status: response.status, headers: response.headers, body: await response.text() };
      };
    }],
  ] as const)("answers 429 with Retry-After once %s go over their limit", async (_case, limit, prepare) => {
    const service = await startService({ limits: { [limit]: { max: 2, windowMs: DAY_WINDOW } } });
    const act = await prepare(service);
    for (let i = 0; i < 2; i += 1) expect((await act()).status).toBeLessThan(300);
    const refused = await act();
    expect([refused.status, retryAfterSeconds(refused)]).toEqual([429, 12 * 3600]);
    service.clock.advance(12 * 3600_000);
    expect((await act()).status).toBeLessThan(300);
  });

  it("resumes a device's guest without counting it as a new one", async () => {
    const service = await startService({ limits: { guestsPerAddress: { max: 1, windowMs: DAY_WINDOW } } });
    const guest = await startGuest(service);
    expect((await startGuest(service, guest.deviceKey)).userId).toBe(guest.userId);
    expect((await newGuest(service)()).status).toBe(429);
  });
});

describe("password reset", () => {
  it("answers alike for unknown addresses, and a reset link sets a new password and ends every session", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const email = client.session.user.email;
    for (const address of ["nobody@example.test", email]) {
      expect(
        (await service.request("POST", "/api/v1/auth/request-password-reset", { body: { email: address } })).status,
      ).toBe(202);
    }
    expect((await service.dev("GET", "/mail?to=nobody@example.test")).body.items).toEqual([]);
    const link = (await service.dev("GET", `/mail?to=${email}`)).body.items.find(
      (m: { purpose: string }) => m.purpose === "reset",
    ).link;

    const form = await (await fetch(link)).text();
    const token = hiddenField(form, "token");
    const mismatch = await submitForm(service, "/api/v1/auth/reset-password", {
      token,
      password: "new password 1",
      password_confirm: "other",
    });
    expect(mismatch.status).toBe(400);
    const done = await submitForm(service, "/api/v1/auth/reset-password", {
      token,
      password: "new password 1",
      password_confirm: "new password 1",
    });
    expect(done.status).toBe(200);
    expect((await client.call("GET", "/me")).body.code).toBe("SESSION_REVOKED");
    expect((await browserSignIn(service, email, "new password 1")).query.get("code")).toBeTruthy();
    expect(
      (
        await submitForm(service, "/api/v1/auth/reset-password", {
          token,
          password: "again pass",
          password_confirm: "again pass",
        })
      ).status,
    ).toBe(400);
  });
});
