// Every view of the real app as a screen reader and a narrow window meet it:
// axe-core run in the web view over each view, in Chinese and in English, at
// 960 and 680 px wide, signed out, as a guest and signed in, with no
// violation of any impact; and the same layouts within the window, the top
// bar on one row. One app start per language.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { freshDataHome } from "./support/app";
import { AppPage, until } from "./support/page";
import { signInSeeded, startApp, stopApp, type Locale, type RunningApp } from "./support/signed-in-app";
import { useReferenceService } from "./support/suite";
import { DEMO_EMAIL } from "../../devserver/src/seed";

const suite = useReferenceService();
let running: RunningApp | undefined;
const page = new AppPage(() => running!);

const WIDTHS = [960, 680] as const;

// Checks what is on screen at both widths, ending at 960 px. The pictures
// (build/screenshots/accessibility-*) are of the signed-in views alone,
// which show every part of the page the guest's do: a picture costs as much
// as the checks.
let pictures = false;

async function checkAtBothWidths(name: string, locale: Locale): Promise<void> {
  for (const width of WIDTHS) {
    await running!.app.setWindowRect({ width, height: 720 });
    await page.settle();
    const where = `${name} in ${locale} at ${width} px`;
    expect(await page.layoutProblems(), where).toEqual([]);
    expect(await page.accessibilityViolations(), where).toEqual([]);
    if (pictures) page.screenshot(`accessibility-${locale}-${name}-${width}`);
  }
  await running!.app.setWindowRect({ width: 960, height: 720 });
}

// A view reached by `open`, checked once `ready` is on the page.
interface Visit {
  name: string;
  open: () => Promise<void>;
  view: string;
  ready?: string;
}

async function visit(locale: Locale, { name, open, view, ready }: Visit): Promise<void> {
  await open();
  await page.waitForView(view);
  if (ready) {
    await until(`${ready} on the ${view} view`, () =>
      running!.app.execute<boolean>("return !!document.querySelector(arguments[0])", ready).then((found) => found || undefined),
    );
  }
  await checkAtBothWidths(name, locale);
}

const tab = (view: string) => () => page.clickControl(`.topbar-nav-button[data-view="${view}"]`);
const menuLink = (view: string) => () => page.clickControl(`.account-menu [data-view="${view}"]`);

// The views both a guest and an account see, from home on.
const LIBRARY_VISITS: Visit[] = [
  { name: "home", open: tab("home"), view: "home" },
  { name: "create", open: () => page.clickControl('[data-action="open-create"]'), view: "create" },
  { name: "launcher", open: tab("launcher"), view: "launcher", ready: ".launcher-detail" },
  { name: "detail", open: () => page.clickControl('.launcher-detail [data-action="open-detail"]'), view: "detail" },
  { name: "templates", open: tab("templates"), view: "templates", ready: ".template-card" },
  { name: "help", open: tab("help"), view: "help" },
  { name: "settings", open: menuLink("settings"), view: "settings" },
];

async function checkOpenAccountMenu(locale: Locale): Promise<void> {
  await running!.app.execute(`document.querySelector("details.account-menu").open = true`);
  await checkAtBothWidths("account-menu", locale);
  await running!.app.execute(`document.querySelector("details.account-menu").open = false`);
}

// A saved item: the create view, filled, then its detail with the notice.
async function saveItem(): Promise<void> {
  await tab("home")();
  await page.waitForView("home");
  await page.clickControl('[data-action="open-create"]');
  await page.waitForView("create");
  await page.fillField("#create-body", "# Weekly check\nReview {{topic}} before Friday.");
  await page.clickControl('#create-form button[type="submit"]');
  await page.waitForView("detail");
}

// One app per language: signed out, then a guest, then the demo account.
describe.each(["zh-CN", "en-US"] as const)("in %s", (locale) => {
  beforeAll(async () => {
    running = await startApp(freshDataHome(), locale);
  }, 60_000);

  afterAll(async () => {
    if (running) await stopApp(running);
    running = undefined;
  });

  it("signed out and as a guest, every view passes axe-core and fits the window", async () => {
    const started = Date.now();
    pictures = false;
    await visit(locale, { name: "sign-in", open: async () => {}, view: "auth" });
    await visit(locale, { name: "welcome", open: () => page.clickControl('[data-action="start-guest"]'), view: "welcome" });
    await page.clickControl('[data-action="skip-onboarding"]');
    await page.waitForView("home");
    await saveItem();
    for (const step of LIBRARY_VISITS) await visit(locale, step);
    await visit(locale, { name: "guest-teams", open: tab("teams"), view: "guest-team" });
    await visit(locale, { name: "bind-account", open: menuLink("bind-account"), view: "auth" });
    await tab("home")();
    await page.waitForView("home");
    await checkOpenAccountMenu(locale);
    console.log(`guest views in ${locale}: ${Date.now() - started} ms`);
  });

  it("signed in, every view and Team tab passes axe-core and fits the window", async () => {
    const started = Date.now();
    pictures = true;
    // The guest leaves; the demo account signs in on the same device.
    await page.clickControl('[data-action="sign-out"]');
    await page.waitForView("auth");
    await signInSeeded(running!.app, suite.service, DEMO_EMAIL);
    await page.waitForView("home");
    if (locale === "en-US") {
      await menuLink("settings")();
      await page.waitForView("settings");
      await page.fillField('select[data-action="set-ui-locale"]', "en-US");
      await page.waitForNotice("success", "Display language saved.");
    }
    for (const step of LIBRARY_VISITS) await visit(locale, step);
    await visit(locale, { name: "teams", open: tab("teams"), view: "teams", ready: ".team-card" });
    await page.clickControl(".team-card");
    await until("the Team's workspace", () =>
      running!.app.execute<boolean>("return !!document.querySelector('.team-workspace .team-tab')").then((found) => found || undefined),
    );
    for (const teamTab of ["content", "members", "installations", "audit"]) {
      await page.clickControl(`[data-action="set-team-tab"][data-tab="${teamTab}"]`);
      await until(`the ${teamTab} tab`, () =>
        running!.app
          .execute<boolean>(`return !!document.querySelector('.team-tab.active[data-tab="${teamTab}"]')`)
          .then((active) => active || undefined),
      );
      await checkAtBothWidths(`team-${teamTab}`, locale);
    }
    await checkOpenAccountMenu(locale);
    // The keyring outlives the app: signing out leaves the next start signed out.
    await page.clickControl('[data-action="sign-out"]');
    await page.waitForView("auth");
    console.log(`signed-in views in ${locale}: ${Date.now() - started} ms`);
  });
});
