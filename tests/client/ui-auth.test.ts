// The sign-in page, the binding form, the pending-verification page and the
// onboarding, rendered by the real shell and driven through their controls.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { state, type ClientState } from "../../client/core/state";
import { deferred } from "./support/deferred";
import { control, installHost, page, show, startSignedIn, texts } from "./support/ui-app";

function signedOut(): void {
  startSignedIn();
  state.user = null;
  state.syncState = "signed_out";
}

function isDisabled(selector: string): boolean {
  return (control(selector) as HTMLButtonElement).disabled;
}

function field<T extends HTMLElement = HTMLInputElement>(name: string): T {
  return control(`#desktop-bind-account-form [name="${name}"]`) as T;
}

function choose(select: HTMLSelectElement, value: string): void {
  select.value = value;
  select.dispatchEvent(new Event("change", { bubbles: true }));
}

// Every request to the service stays unanswered unless a test says otherwise.
let requests: { url: string; body: unknown }[];
function answerRequests(answer: (url: string) => Promise<Response>): void {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const json = typeof init.body === "string" && init.body.startsWith("{");
      requests.push({ url, body: json ? JSON.parse(init.body as string) : init.body });
      return answer(url);
    }),
  );
}

beforeEach(() => {
  requests = [];
  answerRequests(() => new Promise<Response>(() => undefined));
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.lumenoHost;
  desktopI18n.setLocale("zh-CN");
});

describe("the sign-in page", () => {
  it.each([
    ["with the host bridge", true, "不注册，直接开始", false, 1],
    ["without the host bridge", false, "请使用原生桌面版", true, 0],
  ])("%s", (_case, bridge, guestLabel, disabled, updateBoxes) => {
    signedOut();
    if (bridge) installHost();
    show("auth");
    expect(texts('[data-action="start-guest"]')).toEqual([guestLabel]);
    expect(isDisabled('[data-action="start-guest"]')).toBe(disabled);
    expect(isDisabled('[data-action="sign-in"]')).toBe(disabled);
    expect(page().querySelectorAll(".auth-update")).toHaveLength(updateBoxes);
    expect(page().querySelector(".topbar-nav, .account-menu")).toBeNull();
  });

  it("follows a browser sign-in through its stages, with reopen and cancel only while waiting", async () => {
    signedOut();
    const opened = deferred<null>();
    const callback = deferred<string>();
    const host = installHost({
      desktop_keychain_get: () => "device-key-of-this-machine",
      desktop_start_oauth_callback: () => "http://127.0.0.1:4567/oauth/callback",
      desktop_open_external: () => opened.promise,
      desktop_wait_oauth_callback: () => callback.promise,
    });
    show("auth");
    control('[data-action="sign-in"]').click();

    const stage = () => texts(".auth-login-progress strong");
    await vi.waitFor(() => expect(host.map((call) => call.command)).toContain("desktop_open_external"));
    expect(stage()).toEqual(["正在准备安全登录…"]);
    expect(page().querySelector('[data-action="sign-in"], [data-action="reopen-desktop-login"]')).toBeNull();
    expect(isDisabled('[data-action="start-guest"]')).toBe(true);

    opened.resolve(null);
    await vi.waitFor(() => expect(stage()).toEqual(["等待浏览器完成登录"]));
    expect(texts(".auth-login-progress p")).toEqual([
      "登录成功后会自动唤回此窗口。浏览器没有打开时，可重新打开；不需要创建新的登录请求。",
    ]);
    expect(texts(".auth-login-progress button")).toEqual(["重新打开登录页", "取消"]);

    const url = new URL(host.find((call) => call.command === "desktop_open_external")!.args.url as string);
    callback.resolve(`?code=one-time-code&state=${url.searchParams.get("state")}`);
    await vi.waitFor(() => expect(stage()).toEqual(["已收到浏览器授权，正在完成登录…"]));
    expect(page().querySelector(".auth-login-progress button")).toBeNull();
  });

  it("offers the address with a copy button when no browser can be opened", async () => {
    signedOut();
    const writeText = vi.fn(async (_text: string) => undefined);
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    const host = installHost({
      desktop_keychain_get: () => "device-key-of-this-machine",
      desktop_start_oauth_callback: () => "http://127.0.0.1:4567/oauth/callback",
      desktop_open_external: () => {
        throw new Error("system browser rejected the URL");
      },
      desktop_wait_oauth_callback: () => new Promise<string>(() => undefined),
    });
    show("auth");
    control('[data-action="sign-in"]').click();

    await vi.waitFor(() => control('[data-action="copy-desktop-login-address"]'));
    const address = host.find((call) => call.command === "desktop_open_external")!.args.url as string;
    expect((control(".auth-login-address input") as HTMLInputElement).value).toBe(address);
    expect(texts(".auth-login-progress strong, .auth-login-progress p, .auth-login-progress button")).toEqual([
      "等待浏览器完成登录",
      "无法打开系统浏览器。请复制下面的登录地址，在任意浏览器中打开并完成登录。",
      "复制登录地址",
      "重新打开登录页",
      "取消",
    ]);
    expect(page().querySelector(".notice")).toBeNull();

    control('[data-action="copy-desktop-login-address"]').click();
    await vi.waitFor(() => expect(texts(".notice-text")).toEqual(["登录地址已复制，请在浏览器中打开。"]));
    expect(writeText).toHaveBeenCalledWith(address);
  });

  it("shows the cancelling stage until the host has stopped waiting, then offers the sign-in again", async () => {
    signedOut();
    const callback = deferred<string>();
    const stopped = deferred<null>();
    installHost({
      desktop_keychain_get: () => "device-key-of-this-machine",
      desktop_start_oauth_callback: () => "http://127.0.0.1:4567/oauth/callback",
      desktop_open_external: () => null,
      desktop_wait_oauth_callback: () => callback.promise,
      desktop_cancel_oauth_callback: () => stopped.promise,
    });
    show("auth");
    control('[data-action="sign-in"]').click();
    await vi.waitFor(() => control('[data-action="cancel-desktop-login"]'));

    control('[data-action="cancel-desktop-login"]').click();
    expect(texts(".auth-login-progress")).toEqual(["正在取消登录…"]);

    stopped.resolve(null);
    callback.reject(new Error("OAuth callback cancelled"));
    await vi.waitFor(() => expect(isDisabled('[data-action="sign-in"]')).toBe(false));
    expect(texts(".notice.info .notice-text")).toEqual(["已取消网页登录，可以重新开始。"]);
  });

  it("reads the preparing text during a guest start and offers neither start", async () => {
    signedOut();
    installHost({ desktop_keychain_get: () => "device-key-of-this-machine" });
    show("auth");
    control('[data-action="start-guest"]').click();
    await vi.waitFor(() => expect(requests.map((request) => request.url)).toEqual([expect.stringMatching(/\/auth\/guest$/)]));
    expect(texts(".auth-login-progress")).toEqual(["正在准备安全登录…"]);
    expect(isDisabled('[data-action="start-guest"]')).toBe(true);
    expect(page().querySelector('[data-action="sign-in"]')).toBeNull();
  });

  type UpdateFields = Partial<Pick<ClientState, "desktopUpdateCapability" | "desktopUpdateStatus" | "pendingDesktopUpdate" | "desktopUpdateProgress" | "desktopUpdateError">>;
  const SUPPORTED = { supported: true, currentVersion: "0.1.7" };

  it.each<[string, UpdateFields, string, string[], string | null]>([
    ["capability not known yet", { desktopUpdateCapability: null, desktopUpdateStatus: "capability-checking" }, "正在准备更新功能…", [], null],
    ["unsupported", { desktopUpdateCapability: { supported: false, currentVersion: "0.1.7" }, desktopUpdateStatus: "unsupported" }, "当前为开发版，更新功能仅在正式签名版可用。", [], null],
    ["supported and idle", { desktopUpdateCapability: SUPPORTED, desktopUpdateStatus: "idle" }, "当前版本 0.1.7", ["check-desktop-update"], "检查更新"],
    ["checking", { desktopUpdateCapability: SUPPORTED, desktopUpdateStatus: "checking" }, "正在检查更新…", [], null],
    ["offered", { desktopUpdateCapability: SUPPORTED, desktopUpdateStatus: "available", pendingDesktopUpdate: { version: "0.2.0" } }, "建议先安装 0.2.0，再进行网页登录。", ["install-desktop-update"], "安装更新"],
    ["downloading", { desktopUpdateCapability: SUPPORTED, desktopUpdateStatus: "downloading", desktopUpdateProgress: { downloaded: 50, total: 200 } }, "正在下载并安装…", [], "正在下载更新… 25%"],
    ["failed", { desktopUpdateCapability: SUPPORTED, desktopUpdateStatus: "error", desktopUpdateError: "签名校验失败" }, "签名校验失败", ["check-desktop-update"], "检查更新"],
  ])("draws the update box when %s", (_case, fields, message, actions, extra) => {
    signedOut();
    installHost();
    Object.assign(state, fields);
    show("auth");
    expect(texts(".auth-update strong")).toEqual(["应用更新"]);
    expect(texts(".auth-update-message")).toEqual([message]);
    expect([...page().querySelectorAll<HTMLElement>(".auth-update [data-action]")].map((button) => button.dataset.action)).toEqual(actions);
    if (extra) expect(control(".auth-update").textContent).toContain(extra);
    expect(control(".auth-update").classList.contains("available")).toBe(actions[0] === "install-desktop-update");
  });
});

describe("the bind-account view", () => {
  it.each([
    ["a guest", "guest", "#desktop-bind-account-form"],
    ["an account pending verification", "pending", ".verification-pending-card"],
    ["a registered account that followed a stale link", "registered", ".home-page"],
  ])("shows %s its own page", (_case, accountState, selector) => {
    startSignedIn({ account_state: accountState, email: accountState === "guest" ? "" : "p<x>@example.com" });
    installHost();
    show("bind-account");
    expect(page().querySelectorAll("#desktop-bind-account-form, .verification-pending-card, .home-page")).toHaveLength(1);
    control(selector);
    expect(state.view).toBe("bind-account");
  });

  it("asks a pending account to verify, with busy texts while a request runs", () => {
    startSignedIn({ account_state: "pending", email: "p<x>@example.com" });
    show("bind-account");
    expect(texts("#desktop-verification-title")).toEqual(["账号已创建，等待验证"]);
    expect(texts(".verification-pending-card .auth-intro")).toEqual([
      "验证邮件已发送到 p<x>@example.com。验证前只能在当前设备使用 Personal，不能加入 Team 或跨设备登录。",
    ]);
    expect(texts(".verification-pending-card button")).toEqual(["重发验证邮件", "我已完成验证", "← 返回首页"]);
    state.authBusy = true;
    show("bind-account");
    expect(texts(".auth-actions button")).toEqual(["正在发送…", "正在检查…"]);
    expect(isDisabled('[data-action="resend-verification"]') && isDisabled('[data-action="check-verification"]')).toBe(true);
  });

  it("shows the reset button only while signing in to an existing account, without a render", () => {
    startSignedIn({ account_state: "guest", email: "" });
    show("bind-account");
    const form = control("#desktop-bind-account-form");
    const reset = control('[data-action="request-password-reset"]');
    expect(reset.hidden).toBe(true);
    choose(field<HTMLSelectElement>("action"), "login");
    expect(reset.hidden).toBe(false);
    expect(reset.textContent).toBe("忘记密码？");
    choose(field<HTMLSelectElement>("action"), "register");
    expect(reset.hidden).toBe(true);
    expect(control("#desktop-bind-account-form")).toBe(form);
  });

  it("asks for the e-mail before a reset, focuses its field and keeps what was typed", () => {
    startSignedIn({ account_state: "guest", email: "" });
    show("bind-account");
    choose(field<HTMLSelectElement>("action"), "login");
    field("password").value = "secret-1";
    control('[data-action="request-password-reset"]').click();
    expect(state.notice).toMatchObject({ text: "请先输入账号邮箱。", type: "error" });
    expect(texts(".notice-text")).toEqual(["请先输入账号邮箱。"]);
    expect(document.activeElement).toBe(field("email"));
    expect(field<HTMLSelectElement>("action").value).toBe("login");
    expect(field("password").value).toBe("secret-1");
    expect(control('[data-action="request-password-reset"]').hidden).toBe(false);
    expect(requests).toEqual([]);
  });

  it("binds with the typed values, reads busy meanwhile, and keeps the form after a refusal", async () => {
    startSignedIn({ account_state: "guest", email: "" });
    installHost();
    const refusal = deferred<Response>();
    answerRequests(() => refusal.promise);
    show("bind-account");
    field("display_name").value = "  小林 ";
    field("email").value = " kobayashi@example.com ";
    field("password").value = "secret-1";
    control("#desktop-bind-account-form").dispatchEvent(new Event("submit", { cancelable: true }));

    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]!.url).toMatch(/\/auth\/bind\/register$/);
    expect(requests[0]!.body).toEqual({ email: "kobayashi@example.com", password: "secret-1", display_name: "小林" });
    expect(texts('#desktop-bind-account-form button[type="submit"]')).toEqual(["正在绑定…"]);
    expect(isDisabled('#desktop-bind-account-form button[type="submit"]') && isDisabled('#desktop-bind-account-form [data-view="home"]')).toBe(true);

    refusal.resolve(new Response(JSON.stringify({ message: "该邮箱已注册。", code: "EMAIL_TAKEN" }), { status: 409 }));
    await vi.waitFor(() => expect(texts(".notice.error .notice-text")).toEqual(["该邮箱已注册。"]));
    expect(texts('#desktop-bind-account-form button[type="submit"]')).toEqual(["完成绑定"]);
    expect([field("display_name").value, field("email").value, field("password").value]).toEqual([
      "  小林 ",
      "kobayashi@example.com",
      "secret-1",
    ]);
  });
});

describe("the onboarding", () => {
  it("welcomes without navigation and leaves through each of its controls", () => {
    startSignedIn({ account_state: "guest", email: "" });
    show("onboarding");
    expect(page().querySelector(".topbar-nav")).toBeNull();
    expect(page().querySelector("div.brand")).not.toBeNull();
    expect(texts(".welcome-step h2")).toEqual(["保存", "找到", "使用"]);
    expect(control(".welcome-picture").getAttribute("aria-hidden")).toBe("true");
    expect(control(".welcome-picture img").getAttribute("alt")).toBe("");

    for (const [action, view, marker] of [
      ["start-create", "create", null],
      ["view-samples", "launcher", "done"],
      ["skip-onboarding", "home", "done"],
    ] as const) {
      localStorage.clear();
      show("onboarding");
      control(`[data-action="${action}"]`).click();
      expect([state.view, localStorage.getItem("lumeno.desktop.onboarding.v1")]).toEqual([view, marker]);
    }
  });
});

describe("in English", () => {
  const HAN = /\p{Script=Han}/u;

  it.each<[string, () => void]>([
    ["the sign-in page", () => { signedOut(); installHost(); state.view = "auth"; }],
    ["the sign-in page while waiting", () => { signedOut(); installHost(); Object.assign(state, { view: "auth", authBusy: true, authStage: "waiting" }); }],
    ["the sign-in page with an address to open elsewhere", () => { signedOut(); installHost(); Object.assign(state, { view: "auth", authBusy: true, authStage: "waiting", authManualAddress: "http://127.0.0.1:8080/api/v1/auth/oauth/authorize?state=x" }); }],
    ["the binding form", () => { startSignedIn({ account_state: "guest", email: "" }); state.view = "bind-account"; }],
    ["the pending-verification page", () => { startSignedIn({ account_state: "pending" }); state.view = "bind-account"; }],
    ["the onboarding", () => { startSignedIn(); state.view = "onboarding"; }],
  ])("leaves no Chinese fixed text on %s", (_case, arrange) => {
    arrange();
    desktopI18n.setLocale("en-US");
    show(state.view);
    const page = document.getElementById("app")!;
    const chinese = [...page.querySelectorAll("*")].flatMap((element) => [
      ...[...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE && HAN.test(node.textContent!)).map((node) => node.textContent!.trim()),
      ...["aria-label", "title", "placeholder"].map((name) => element.getAttribute(name) ?? "").filter((value) => HAN.test(value)),
    ]);
    expect(chinese).toEqual([]);
  });
});
