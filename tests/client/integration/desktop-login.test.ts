// Browser sign-in end to end: the client, the host's real loopback listener
// and hand-over (lumeno-host-cli), a scripted browser on the service's real
// sign-in page.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  cancelDesktopLogin,
  reopenDesktopLogin,
  startDesktopLogin,
} from "../../../client/core/session/desktop-login";
import { invoke } from "../../../client/core/platform/host";
import { setRenderer } from "../../../client/core/render";
import { state } from "../../../client/core/state";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { resetState } from "../support/state";
import { PASSWORD, registeredAccount, type RemoteSession } from "./support/accounts";
import { followRedirect, startScriptedBrowser, submitSignInPage, type ScriptedBrowser } from "./support/browser";
import { startHost, type TestHost } from "./support/host";
import { startService, type TestService } from "./support/service";

let service: TestService;
let host: TestHost;
let browser: ScriptedBrowser;
let account: RemoteSession;
let stages: string[];

beforeEach(async () => {
  resetState();
  localStorage.clear();
  useChineseSystemLanguage();
  stages = [];
  setRenderer(() => {
    if (stages.at(-1) !== state.authStage) stages.push(state.authStage);
  });
  browser = await startScriptedBrowser();
  host = await startHost(browser.hostEnv);
  service = await startService();
  account = await registeredAccount(service);
});

afterEach(async () => {
  // A test that failed half-way may leave the listener waiting.
  await invoke("desktop_cancel_oauth_callback").catch(() => undefined);
  await service.stop();
  await host.stop();
  await browser.stop();
  expect(browser.failures).toEqual([]);
});

function signInOnPage(url: string): Promise<void> {
  return submitSignInPage(service, url, { action: "sign-in", email: account.email, password: PASSWORD }).then(
    followRedirect,
  );
}

async function untilWaiting(): Promise<void> {
  await vi.waitFor(() => expect(state.authStage).toBe("waiting"), { timeout: 10_000 });
}

function signedOutAfterFailure() {
  return { user: null, accessToken: "", csrfToken: "", syncState: "signed_out", view: "auth", authBusy: false, authStage: "idle" };
}

describe("browser sign-in", () => {
  it("signs in through the system browser and the loopback listener, then syncs and lands", async () => {
    browser.onOpen = signInOnPage;
    await startDesktopLogin();

    expect(state).toMatchObject({
      user: { email: account.email, account_state: "registered" },
      syncState: "synced",
      view: "onboarding",
      authBusy: false,
      authStage: "idle",
      notice: { text: "登录成功，已开始同步你的 Personal 内容。", type: "success" },
    });
    expect(stages).toEqual(["preparing", "waiting", "finishing", "idle"]);
    expect(state.device).toMatchObject({ id: expect.any(String) });
    expect(host.credentials.get("active")).toBe(state.accessToken);
    expect(JSON.parse((await invoke("local_db_get_user")) as string)).toMatchObject({ email: account.email });

    const authorize = new URL(browser.opened[0]!);
    expect(authorize.origin + authorize.pathname).toBe("http://service.lumeno.test/api/v1/auth/oauth/authorize");
    expect([...authorize.searchParams.keys()]).toEqual([
      "response_type",
      "client_id",
      "redirect_uri",
      "code_challenge",
      "code_challenge_method",
      "state",
    ]);
    expect(authorize.searchParams.get("redirect_uri")).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/oauth\/callback$/);
    expect(authorize.searchParams.get("state")).toMatch(/^[A-Za-z0-9_-]{43}$/);

    const [exchange] = service.requests.filter((request) => request.path === "/api/v1/auth/oauth/token");
    expect(exchange!.headers).toEqual({
      Accept: "application/json",
      "Content-Type": "application/x-www-form-urlencoded",
      "X-Device-Key": state.deviceKey,
    });
    const form = new URLSearchParams(exchange!.body);
    expect([...form.keys()]).toEqual(["grant_type", "code", "client_id", "redirect_uri", "code_verifier"]);
    expect(form.get("redirect_uri")).toBe(authorize.searchParams.get("redirect_uri"));
    expect(form.get("code_verifier")).toMatch(/^[A-Za-z0-9_-]{64}$/);
  });

  it("reopens the identical page, and the attempt still completes with its own verifier and state", async () => {
    browser.onOpen = async (url) => {
      if (browser.opened.length === 2) await signInOnPage(url);
    };
    const login = startDesktopLogin();
    await untilWaiting();
    await reopenDesktopLogin();
    expect(state.notice).toMatchObject({ text: "已重新打开同一个登录页面。", type: "info" });

    await login;
    expect(browser.opened).toHaveLength(2);
    expect(browser.opened[1]).toBe(browser.opened[0]);
    expect(state.user).toMatchObject({ email: account.email });
  });

  it.each([
    [
      "a callback whose state differs from the one sent",
      async (url: string) => {
        const callback = new URL(await submitSignInPage(service, url, { action: "sign-in", email: account.email, password: PASSWORD }));
        callback.searchParams.set("state", "not-the-state-that-was-sent");
        await followRedirect(callback.toString());
      },
      "OAuth state 校验失败",
    ],
    [
      "a refusal on the page, with its error_description",
      async (url: string) => followRedirect(await submitSignInPage(service, url, { action: "cancel" })),
      "你已取消登录。",
    ],
  ])("ends %s signed out with the error, the stored credential untouched", async (_case, onOpen, text) => {
    host.credentials.set("active", "credential-of-an-earlier-session");
    browser.onOpen = onOpen;
    await startDesktopLogin();

    expect(state).toMatchObject({ ...signedOutAfterFailure(), notice: { text, type: "error" } });
    expect(host.credentials.get("active")).toBe("credential-of-an-earlier-session");
    expect(service.requests.some((request) => request.path === "/api/v1/auth/oauth/token")).toBe(false);
    // The listener is gone: a new sign-in can start one.
    await expect(invoke("desktop_start_oauth_callback")).resolves.toMatch(/^http:\/\/127\.0\.0\.1:/);
    await invoke("desktop_cancel_oauth_callback");
  });

  it("ends a sign-in cancelled while waiting with the cancelled notice, as info", async () => {
    const login = startDesktopLogin();
    await untilWaiting();
    const cancelling = cancelDesktopLogin();
    expect(state.authStage).toBe("cancelling");
    await cancelling;
    await login;

    expect(state).toMatchObject({
      ...signedOutAfterFailure(),
      notice: { text: "已取消网页登录，可以重新开始。", type: "info" },
    });
    expect(stages).toEqual(["preparing", "waiting", "cancelling", "idle"]);
  });
});
