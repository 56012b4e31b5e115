// The window shortcut opens into search in the real app, signed in to the
// reference service: hidden, with another application in front, the shortcut
// brings the window back on the launcher with its field taking the keys; Esc
// returns to the view the user left. Switched off, the view stays.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { TextTarget, activeWindow, eventually, press, windowState } from "./support/desktop";
import { AppPage, until } from "./support/page";
import { useSignedInApp } from "./support/suite";

const SHORTCUT = "ctrl+shift+space";

const suite = useSignedInApp();
const page = new AppPage(() => suite.running);
let inFront: TextTarget;

beforeAll(async () => {
  inFront = await TextTarget.start({ title: "Lumeno e2e: the application in front" });
});
afterAll(async () => {
  await inFront?.close();
});

const shownInFront = () =>
  windowState(suite.running.window) === "Normal" && activeWindow() === suite.running.window ? true : undefined;
const hidden = () => (windowState(suite.running.window) === "Withdrawn" ? true : undefined);

// Hides the app by its shortcut, works in another window, then shows the app
// by the shortcut again; answers what the host told the page about the show.
async function showFromAnotherWindow(): Promise<unknown> {
  page.focusApp();
  press(SHORTCUT);
  await eventually("the window hidden", hidden);
  inFront.activate();
  await suite.running.app.execute(`window.__shownReports = [];
    window.lumenoHost.listen("desktop-window-shown", (payload) => window.__shownReports.push(payload));`);
  press(SHORTCUT);
  await eventually("the window in front", shownInFront);
  return until("the host's report of the show", () =>
    suite.running.app.execute<unknown[]>("return window.__shownReports").then((reports) => reports[0]),
  );
}

async function searchFieldHolds(value: string): Promise<void> {
  await until(`the search field holding ${value}`, async () =>
    (await page.fieldValue("#launcher-search")) === value ? true : undefined,
  );
}

describe("the window shortcut with search on", () => {
  it("shows the launcher over home with the field taking keys, replaces the last query, and Esc goes home", async () => {
    await page.waitForView("home");
    expect(await showFromAnotherWindow()).toEqual({ cause: "shortcut" });
    await page.waitForView("launcher");
    await until("the focused search field", async () => ((await page.focusedId()) === "launcher-search" ? true : undefined));
    press("k");
    await searchFieldHolds("k");

    // Shown again on the launcher: the last query is selected, so a key replaces it.
    await showFromAnotherWindow();
    await until("the focused search field", async () => ((await page.focusedId()) === "launcher-search" ? true : undefined));
    press("j");
    await searchFieldHolds("j");

    press("Escape");
    await page.waitForView("home");
    expect(inFront.text()).toBe("");
  });
});

describe("the window shortcut with search off", () => {
  it("brings the window back on the view it had", async () => {
    page.focusApp();
    await page.clickControl('.account-menu [data-view="settings"]');
    await page.waitForView("settings");
    await page.clickControl("#shortcut-opens-search");
    await until("the setting off", () =>
      suite.running.app.execute<boolean>('return document.querySelector("#shortcut-opens-search").checked === false || undefined'),
    );
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");

    expect(await showFromAnotherWindow()).toEqual({ cause: "shortcut" });
    expect(await page.currentView()).toBe("home-page");
  });
});
