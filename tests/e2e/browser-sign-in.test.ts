// Browser sign-in on a desktop without a desktop session, where the hand-over
// program may run the browser itself until it closes or find no browser at
// all; and closing the window while a sign-in waits for the browser.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

import { DEMO_EMAIL } from "../../devserver/src/seed";
import { followRedirect, submitSignInPage } from "../client/integration/support/browser";
import { freshDataHome } from "./support/app";
import { eventually, hostCall, PAINT_PROBE, probeColour } from "./support/desktop";
import { AppPage, closeThroughWindowManager, until } from "./support/page";
import { DEMO_PASSWORD, startApp, stopApp, type RunningApp } from "./support/signed-in-app";
import { useReferenceService } from "./support/suite";

const suite = useReferenceService();

interface FakeOpener {
  // For startApp: puts the scripted `xdg-open` first on the PATH.
  env: Record<string, string>;
  // Every address handed over, in order.
  opened(): string[];
  // Whether a run has got to its end.
  ended(): boolean;
}

// The hand-over program: records the address it is given, runs `then` (a
// shell command), and records that it got to its end.
function fakeOpener(then: string): FakeOpener {
  const bin = mkdtempSync(join(tmpdir(), "lumeno-opener-"));
  const opened = join(bin, "opened");
  const ended = join(bin, "ended");
  writeFileSync(
    join(bin, "xdg-open"),
    `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n${then}\nstatus=$?\ntouch '${ended}'\nexit $status\n`,
  );
  chmodSync(join(bin, "xdg-open"), 0o755);
  return {
    env: { PATH: `${bin}:${process.env.PATH ?? ""}` },
    opened: () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
    ended: () => existsSync(ended),
  };
}

// What a browser does with the sign-in page: signs the demo account in and
// follows the redirect to the app's loopback listener.
async function signInInBrowser(address: string): Promise<void> {
  const location = await submitSignInPage(suite.service, address, {
    action: "sign-in",
    email: DEMO_EMAIL,
    password: DEMO_PASSWORD,
  });
  await followRedirect(location);
}

async function signedIn(page: AppPage): Promise<true | undefined> {
  const view = await page.currentView();
  return view === "home-page" || view === "welcome-page" ? true : undefined;
}

let running: RunningApp | undefined;
const page = new AppPage(() => running!);

// The session is kept in the keyring, which every test here shares: each
// test starts signed out.
afterEach(async () => {
  if (!running) return;
  await hostCall(running.app, "desktop_keychain_delete", { account: "active" });
  await stopApp(running);
  running = undefined;
});

describe("a hand-over program that runs the browser in the foreground", () => {
  it("leaves the window answering and painting, and the sign-in completes while it runs", async () => {
    const opener = fakeOpener("sleep 20");
    running = await startApp(freshDataHome(), "zh-CN", opener.env);
    const app = running.app;
    await page.waitForView("auth");
    await app.execute(PAINT_PROBE);
    await page.clickControl('[data-action="sign-in"]');
    const address = await until("the sign-in page handed over", () => opener.opened()[0]);
    const handedOver = Date.now();

    // Well past the host's grace period for the hand-over, which the program
    // outlives: every bridge call answers at once, and every round paints.
    const answerTimes: number[] = [];
    let colour = probeColour(running.window);
    while (Date.now() - handedOver < 6_000) {
      const asked = Date.now();
      expect(await hostCall(app, "desktop_get_update_capability")).toMatchObject({ ok: { supported: false } });
      answerTimes.push(Date.now() - asked);
      colour = await eventually("a newly painted frame", () => {
        const now = probeColour(running!.window);
        return now !== colour ? now : undefined;
      }, 3_000);
    }
    console.log(`bridge answers while the hand-over program ran: ${answerTimes.join(", ")} ms`);
    expect(Math.max(...answerTimes)).toBeLessThan(3_000);
    expect(await page.texts(".auth-login-progress strong")).toEqual(["等待浏览器完成登录"]);

    await signInInBrowser(address);
    await until("the demo account signed in", () => signedIn(page));
    expect(opener.ended()).toBe(false);
  });
});

describe("no browser to hand the page to", () => {
  it("shows the sign-in address with a copy button, and a sign-in from any browser completes", async () => {
    const opener = fakeOpener("exit 3");
    running = await startApp(freshDataHome(), "zh-CN", opener.env);
    await page.waitForView("auth");
    await page.clickControl('[data-action="sign-in"]');

    const field = ".auth-login-address input";
    const address = await until("the sign-in address on the page", () => page.fieldValue(field).then((value) => value ?? undefined));
    expect(address).toBe(opener.opened()[0]);
    expect(await page.texts(".auth-login-address p")).toEqual([
      "无法打开系统浏览器。请复制下面的登录地址，在任意浏览器中打开并完成登录。",
    ]);
    expect(await page.texts('[data-action="copy-desktop-login-address"]')).toEqual(["复制登录地址"]);
    expect(await page.texts(".notice-text")).not.toContain("system browser rejected the URL");

    await page.pointerClick('[data-action="copy-desktop-login-address"]');
    await page.waitForNotice("success", "登录地址已复制，请在浏览器中打开。");
    const copied = execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", timeout: 2_000 });
    expect(copied).toBe(address);

    await signInInBrowser(address);
    await until("the demo account signed in", () => signedIn(page));
  });
});

describe("closing the window while a sign-in waits for the browser", () => {
  it("ends the process at once, refuses a late callback, and lets a new start take the window shortcut", async () => {
    const opener = fakeOpener("exit 0");
    const dataHome = freshDataHome();
    const first = await startApp(dataHome, "zh-CN", opener.env);
    running = first;
    await page.waitForView("auth");
    await page.clickControl('[data-action="sign-in"]');
    await until("the wait for the browser", async () =>
      (await page.texts(".auth-login-progress strong"))[0] === "等待浏览器完成登录" ? true : undefined,
    );
    const redirect = new URL(new URL(opener.opened()[0]!).searchParams.get("redirect_uri")!);
    running = undefined;
    await closeThroughWindowManager(first, "a sign-in wait");

    const late = await fetch(`${redirect.origin}/oauth/callback?code=late&state=late`).then(
      () => "answered",
      (error: Error & { cause?: { code?: string } }) => error.cause?.code,
    );
    expect(late).toBe("ECONNREFUSED");

    running = await startApp(dataHome, "zh-CN");
    expect(await hostCall(running.app, "desktop_get_window_shortcut")).toMatchObject({ ok: { registered: true } });
  });
});
