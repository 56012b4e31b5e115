// Accounts in the real app against the reference service, from a fresh
// profile that nobody has signed in to: the guest start with its onboarding,
// the binding of the guest to a new account with the e-mail verification,
// and the same pages in English.
import { afterEach, describe, expect, it } from "vitest";

import { freshDataHome } from "./support/app";
import { hostCall } from "./support/desktop";
import { AppPage, until } from "./support/page";
import { startApp, stopApp, type Locale, type RunningApp } from "./support/signed-in-app";
import { useReferenceService } from "./support/suite";

const suite = useReferenceService();
let running: RunningApp | undefined;

// The keyring outlives the app: the next test starts from nobody signed in.
afterEach(async () => {
  if (!running) return;
  await hostCall(running.app, "desktop_keychain_delete", { account: "active" });
  await stopApp(running);
  running = undefined;
});

const page = new AppPage(() => running!);

async function start(dataHome: string, locale: Locale = "zh-CN"): Promise<void> {
  running = await startApp(dataHome, locale);
}

// Both widths of the review pictures; the window returns to the wide one.
async function screenshots(name: string): Promise<void> {
  for (const width of [960, 680]) {
    await running!.app.setWindowRect({ width, height: 720 });
    await page.settle();
    expect(await page.layoutProblems(), `${name} at ${width} px`).toEqual([]);
    page.screenshot(`views-${name}-${width}`);
  }
  await running!.app.setWindowRect({ width: 960, height: 720 });
}

async function startAsGuest(): Promise<void> {
  await page.clickControl('[data-action="start-guest"]');
  await page.waitForView("welcome");
}

async function bindNewAccount(email: string): Promise<void> {
  await page.clickControl('.account-menu [data-view="bind-account"]');
  await until("the binding form", async () => ((await page.texts("#desktop-bind-title")).length ? true : undefined));
  await page.fillField('[name="display_name"]', "New Colleague");
  await page.fillField('[name="email"]', email);
  await page.fillField('[name="password"]', "correct-horse-9");
}

async function submitBinding(): Promise<void> {
  await page.clickControl('#desktop-bind-account-form button[type="submit"]');
  await until("the pending-verification page", async () =>
    (await page.texts("#desktop-verification-title")).length ? true : undefined,
  );
}

async function mailedLink(email: string): Promise<string> {
  const response = await fetch(`${suite.service.server.url}/__dev/mail?to=${encodeURIComponent(email)}`);
  const { items } = (await response.json()) as { items: { purpose: string; link: string }[] };
  const mail = items.find((item) => item.purpose === "verify");
  if (!mail) throw new Error(`no verification mail to ${email}`);
  return mail.link;
}

describe("account journeys", () => {
  it("starts as a guest, opens the samples from the onboarding, and is not onboarded again after a restart", async () => {
    const dataHome = freshDataHome();
    await start(dataHome);
    await page.waitForView("auth");
    expect(await page.texts(".auth-card h1")).toEqual(["先直接开始，也可登录后同步"]);
    expect(await page.texts('[data-action="start-guest"]')).toEqual(["不注册，直接开始"]);
    expect(await page.texts(".auth-update strong")).toEqual(["应用更新"]);
    expect(await page.texts(".topbar-nav")).toEqual([]);
    await screenshots("auth");

    await startAsGuest();
    expect(await page.texts(".topbar-nav")).toEqual([]);
    expect(await page.texts(".account-menu .account-address")).toEqual(["游客工作区"]);
    await screenshots("onboarding");

    await page.clickControl('[data-action="view-samples"]');
    await page.waitForView("launcher");
    expect(await page.texts(".launcher-result.selected .resource-title")).toEqual(["提示词优化器"]);

    await stopApp(running!);
    await start(dataHome);
    await page.waitForView("home");
    expect(await page.texts(".account-menu .account-address")).toEqual(["游客工作区"]);
  });

  it("binds the guest to a new account, waits for the e-mail to be verified, and lands on home", async () => {
    const email = "newcomer@lumeno.test";
    await start(freshDataHome());
    await page.waitForView("auth");
    await startAsGuest();
    await page.clickControl('[data-action="skip-onboarding"]');
    await page.waitForView("home");

    await bindNewAccount(email);
    expect(await page.texts('[data-action="request-password-reset"]:not([hidden])')).toEqual([]);
    await screenshots("bind-account");
    await submitBinding();
    expect(await page.texts("#desktop-verification-title")).toEqual(["账号已创建，等待验证"]);
    expect(await page.texts(".verification-pending-card .auth-intro")).toEqual([
      `验证邮件已发送到 ${email}。验证前只能在当前设备使用 Personal，不能加入 Team 或跨设备登录。`,
    ]);
    await page.waitForNotice("success", "账号已创建，请验证邮箱后再使用跨设备同步和 Team。");
    await screenshots("verification-pending");

    // Asking before the link was followed keeps the page.
    await page.clickControl('[data-action="check-verification"]');
    await page.waitForNotice("info", "还没有检测到验证，请先点击邮件中的链接。");
    expect(await page.texts("#desktop-verification-title")).toEqual(["账号已创建，等待验证"]);

    const verified = await fetch(await mailedLink(email));
    expect(verified.status).toBe(200);
    await page.clickControl('[data-action="check-verification"]');
    await page.waitForView("home");
    await page.waitForNotice("success", "邮箱已验证。现在可以跨设备登录、同步内容并加入 Team。");
    expect(await page.texts(".verification-banner")).toEqual([]);
    expect(await page.texts(".account-menu .account-address")).toEqual([email]);
  });

  it("shows no Chinese fixed text on these pages in English", async () => {
    await start(freshDataHome(), "en-US");
    await page.waitForView("auth");
    expect(await page.texts(".auth-card h1")).toEqual(["Start right away, or sign in to sync"]);
    expect(await page.chineseFixedTexts()).toEqual([]);
    await startAsGuest();
    expect(await page.chineseFixedTexts()).toEqual([]);
    await page.clickControl('[data-action="skip-onboarding"]');
    await page.waitForView("home");
    await bindNewAccount("english@lumeno.test");
    expect(await page.chineseFixedTexts()).toEqual([]);
    await submitBinding();
    expect(await page.chineseFixedTexts()).toEqual([]);
  });
});
