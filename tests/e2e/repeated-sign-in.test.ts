// Browser sign-ins in one app process: a slow one, then many in a row. Each
// completes, and the process lives on, answering, after each one and in the
// quiet that follows.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { DEMO_EMAIL } from "../../devserver/src/seed";
import { followRedirect, startScriptedBrowser, submitSignInPage, type ScriptedBrowser } from "../client/integration/support/browser";
import { freshDataHome } from "./support/app";
import { eventually, hostCall } from "./support/desktop";
import { AppPage, until } from "./support/page";
import { DEMO_PASSWORD, startApp, stopApp, type RunningApp } from "./support/signed-in-app";
import { useReferenceService } from "./support/suite";
import { alive } from "./support/webdriver";

const suite = useReferenceService();
// WebKit drops the JS context its script messages share after 10 s without
// one; the host must then still answer a call that came before.
const WEB_VIEW_IDLE_MS = 10_000;
// How long the process is watched after a sign-in: a crash once came about
// 7 s after one.
const QUIET_MS = 12_000;

let browser: ScriptedBrowser;
let running: RunningApp;
let pid: number;
// How long the browser's user takes to sign in.
let userTakes = 0;
const page = new AppPage(() => running);

beforeAll(async () => {
  browser = await startScriptedBrowser();
  // The system browser: signs the demo account in on the service's page and
  // follows the redirect to the app's listener.
  browser.onOpen = async (address) => {
    // The user's own time in the browser, which the test is about (longer
    // than the web view's idle limit): not a wait for the app.
    await new Promise((resolve) => setTimeout(resolve, userTakes));
    const location = await submitSignInPage(suite.service, address, {
      action: "sign-in",
      email: DEMO_EMAIL,
      password: DEMO_PASSWORD,
    });
    await followRedirect(location);
  };
  running = await startApp(freshDataHome(), "zh-CN", browser.hostEnv);
  pid = Number(/= (\d+)/.exec(execFileSync("xprop", ["-id", running.window, "_NET_WM_PID"], { encoding: "utf8" }))![1]);
}, 60_000);

afterAll(async () => {
  if (running && alive(pid)) {
    await hostCall(running.app, "desktop_keychain_delete", { account: "active" });
    await stopApp(running);
  } else {
    await running?.app.close();
  }
  await browser?.stop();
  expect(browser.failures).toEqual([]);
});

// Fails with what the app printed last once its process has ended.
function expectAlive(when: string): void {
  if (alive(pid)) return;
  throw new Error(`the app died ${when}; its last output:\n${running.app.output().slice(-4_000)}`);
}

async function expectAnswering(): Promise<void> {
  expect(await hostCall(running.app, "desktop_get_update_capability")).toMatchObject({ ok: { supported: false } });
}

// Signs in through the browser from the signed-out page.
async function signIn(which: string): Promise<void> {
  await page.waitForView("auth");
  await page.clickControl('[data-action="sign-in"]');
  await until(which, async () => {
    expectAlive(`during ${which}`);
    const view = await page.currentView();
    return view === "home-page" || view === "welcome-page" ? true : undefined;
  });
}

async function signOut(): Promise<void> {
  if ((await page.currentView()) === "welcome-page") await page.clickControl('[data-action="skip-onboarding"]');
  await page.waitForView("home");
  await page.clickControl('[data-action="sign-out"]');
  await page.waitForView("auth");
}

// The process stays up for QUIET_MS with no call from the test: the wait
// ends early only by failing.
async function expectQuietSurvived(after: string): Promise<void> {
  const since = Date.now();
  await eventually(
    `the quiet after ${after}`,
    () => {
      expectAlive(`${Date.now() - since} ms after ${after}`);
      return Date.now() - since >= QUIET_MS ? true : undefined;
    },
    QUIET_MS + 5_000,
  );
  await expectAnswering();
}

describe("a browser that takes longer than the web view's idle limit", () => {
  it("completes the sign-in, and the app lives on through the quiet after it", async () => {
    userTakes = WEB_VIEW_IDLE_MS + 2_000;
    try {
      await signIn("the slow sign-in");
    } finally {
      userTakes = 0;
    }
    await expectQuietSurvived("the slow sign-in");
    await signOut();
  }, 90_000);
});

describe("browser sign-ins in a row", () => {
  const SIGN_INS = 20;

  it(`completes ${SIGN_INS} sign-ins and sign-outs, and the app lives on after the last`, async () => {
    const opened = browser.opened.length;
    const started = Date.now();
    for (let round = 1; round <= SIGN_INS; round += 1) {
      await signIn(`sign-in ${round}`);
      expectAlive(`after sign-in ${round}`);
      await expectAnswering();
      if (round < SIGN_INS) await signOut();
    }
    console.log(`${SIGN_INS} browser sign-ins in ${Math.round((Date.now() - started) / 1000)} s`);
    expect(browser.opened.length - opened).toBe(SIGN_INS);
    await expectQuietSurvived("the last sign-in");
  }, 300_000);
});
