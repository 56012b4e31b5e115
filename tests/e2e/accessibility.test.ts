// Every view of the real app as a screen reader and a narrow window meet it:
// axe-core run in the web view over each view, in Chinese and in English, at
// 960 and 680 px wide, signed out, as a guest and signed in, with no
// violation of any impact; and the same layouts within the window, the top
// bar on one row. One app start per language.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { freshDataHome } from "./support/app";
import { press } from "./support/desktop";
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

async function reach({ open, view, ready }: Visit): Promise<void> {
  await open();
  await page.waitForView(view);
  if (ready) {
    await until(`${ready} on the ${view} view`, () =>
      running!.app.execute<boolean>("return !!document.querySelector(arguments[0])", ready).then((found) => found || undefined),
    );
  }
}

async function visit(locale: Locale, step: Visit): Promise<void> {
  await reach(step);
  await checkAtBothWidths(step.name, locale);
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

// Ratio arithmetic in the page: an element's colour against what it is drawn
// on, its own and its ancestors' backgrounds laid over the white window.
const CONTRAST = `
  const channels = (colour) => colour.match(/[\\d.]+/g).map(Number);
  const over = (top, below) => {
    const [r, g, b, a = 1] = channels(top);
    return [r * a + below[0] * (1 - a), g * a + below[1] * (1 - a), b * a + below[2] * (1 - a)];
  };
  const ground = (element) => {
    const layers = [];
    for (let up = element; up; up = up.parentElement) layers.unshift(getComputedStyle(up).backgroundColor);
    return layers.reduce((below, layer) => over(layer, below), [255, 255, 255]);
  };
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (one, other) => {
    const [light, dark] = [luminance(one), luminance(other)].sort((a, b) => b - a);
    return (light + 0.05) / (dark + 0.05);
  };`;

// The contrast of `selector`'s text, or of its placeholder (which the
// engine cannot read computed, so its style rule is read).
function contrastOf(selector: string, pseudo = ""): Promise<number> {
  return running!.app.execute<number>(
    `${CONTRAST}
     const element = document.querySelector(arguments[0]);
     // Without a rule of ours the engine draws a placeholder dark grey.
     const rule = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]).find((rule) => rule.selectorText === arguments[1]);
     const colour = arguments[1] === "" ? getComputedStyle(element).color : rule ? rule.style.color : "darkgray";
     const probe = document.createElement("span");
     probe.style.color = colour;
     element.parentElement.append(probe);
     const drawn = getComputedStyle(probe).color;
     probe.remove();
     return ratio(channels(drawn), ground(element));`,
    selector,
    pseudo,
  );
}

// The controls whose centre a pointer reaches on screen, by what they do.
function controlsUnderThePointer(): Promise<string[]> {
  return running!.app.execute<string[]>(`
    return [...document.querySelectorAll("main [data-action], main [data-view]")]
      .filter((control) => !control.closest(".notice-area"))
      .filter((control) => {
        const box = control.getBoundingClientRect();
        const x = box.left + box.width / 2, y = box.top + box.height / 2;
        if (box.width === 0 || x < 0 || y < 0 || x > innerWidth || y > innerHeight) return false;
        const hit = document.elementFromPoint(x, y);
        return hit !== null && control.contains(hit);
      })
      .map((control) => control.dataset.action || control.dataset.view);`);
}

// A change the service has not taken yet puts the sync queue beside the
// account menu, the top bar's longest part; checked open, then emptied.
async function checkSyncQueue(locale: Locale): Promise<void> {
  const queued = (shown: boolean) => () =>
    running!.app.execute<boolean>("return !!document.querySelector('#sync-queue-toggle')").then((found) => found === shown || undefined);
  suite.service.failRequests({ "/sync": 1 });
  try {
    await saveItem();
    await until("the sync queue", queued(true));
    await page.clickControl("#sync-queue-toggle");
    await checkAtBothWidths("sync-queue", locale);
  } finally {
    suite.service.failRequests({});
  }
  await page.clickControl('[data-action="retry-sync-queue"]');
  await until("the sync queue to empty", queued(false));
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
    if (!running) return;
    // The keyring outlives the app: signing out leaves the next start signed out.
    if ((await page.currentView()) !== "auth-page") {
      await page.clickControl('[data-action="sign-out"]');
      await page.waitForView("auth");
    }
    await stopApp(running);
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
    await checkSyncQueue(locale);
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
    console.log(`signed-in views in ${locale}: ${Date.now() - started} ms`);
  });

  it("draws the key cap, the placeholder and the focus ring with the contrast they need", async () => {
    await tab("home")();
    await page.waitForView("home");
    const keyCap = await contrastOf("button.primary .key-cap");
    await tab("launcher")();
    await page.waitForView("launcher");
    const placeholder = await contrastOf("#launcher-search", "::placeholder");
    // The ring shows for focus the keyboard moved.
    page.focusApp();
    await page.focus("#launcher-search");
    press("Tab");
    await until("a result row focused by the keyboard", () =>
      running!.app.execute<boolean>("return document.activeElement.matches('.launcher-result:focus-visible')").then((focused) => focused || undefined),
    );
    const ring = await running!.app.execute<number>(`${CONTRAST}
      const control = document.activeElement;
      return ratio(channels(getComputedStyle(control).outlineColor), ground(control.parentElement));`);
    expect({ keyCap: keyCap >= 4.5, placeholder: placeholder >= 4.5, ring: ring >= 3 }, JSON.stringify({ keyCap, placeholder, ring })).toEqual({
      keyCap: true,
      placeholder: true,
      ring: true,
    });
  });

  it("shows a notice over none of the controls the user can reach", async () => {
    await running!.app.setWindowRect({ width: 960, height: 720 });
    await reach({ name: "templates", open: tab("templates"), view: "templates", ready: ".template-card" });
    await running!.app.execute(`document.querySelector('[data-action="use-template"]').scrollIntoView({ block: "nearest" })`);
    await page.settle();
    const before = await controlsUnderThePointer();
    expect(before).toContain("use-template");
    await page.clickControl('[data-action="copy-template"]');
    await until("the notice", async () => ((await page.texts(".notice-area .notice-text")).length > 0 ? true : undefined));
    await page.settle();
    expect(await controlsUnderThePointer()).toEqual(before);
  });
});
