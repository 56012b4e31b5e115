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
  registeredClient,
  startGuest,
  startService,
  submitForm,
  type TestService,
} from "./support.js";

const PASSWORD = "correct horse battery";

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

describe("password guessing", () => {
  it("refuses even the right password after ten wrong ones for the address", async () => {
    const service = await startService({ seedPassword: PASSWORD });
    const guest = await startGuest(service);
    const attempt = (password: string) =>
      guest.call("POST", "/auth/bind/login", { email: "demo@lumeno.test", password, mode: "merge" });
    for (let i = 0; i < 10; i += 1) expect((await attempt(`wrong ${i}`)).status).toBe(401);
    expect(await attempt(PASSWORD)).toMatchObject({ status: 429, body: { code: "TOO_MANY_ATTEMPTS" } });
    service.clock.advance(15 * 60_000 + 1);
    expect((await attempt(PASSWORD)).status).toBe(200);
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
