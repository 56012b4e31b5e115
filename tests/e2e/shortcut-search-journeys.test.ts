// The window shortcut opens into search in the real app, signed in to the
// reference service: hidden, with another application in front, the shortcut
// brings the window back on the launcher with its field taking the keys; Esc
// returns to the view the user left. Typed pinyin initials find a Chinese
// title, and Enter opens it with the values it was last used with. Switched
// off, the view stays.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { TextTarget, activeWindow, eventually, press, windowState } from "./support/desktop";
import { AppPage, typeText, until } from "./support/page";
import { asDemo, demoPersonalWorkspaceId } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const SHORTCUT = "ctrl+shift+space";

const REPLY_TITLE = "客户回复邮件";

const suite = useSignedInApp(seedLibrary);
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

// The item to find, created first so that the others are more recent: one
// of them matches the same initials inside its title, and ranks below.
async function seedLibrary(): Promise<void> {
  const workspace_id = await demoPersonalWorkspaceId(suite.service);
  for (const [title, body] of [
    [REPLY_TITLE, "您好 {{客户}}，关于您反馈的问题，我们的回复如下。"],
    ["整理新客户回复话术", "整理话术。"],
    ["客户名单整理", "整理客户名单。"],
  ]) {
    await asDemo(suite.service, "POST", "/playbooks", { workspace_id, kind: "prompt", title, body });
  }
}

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

describe("finding an item from another application", () => {
  it("types pinyin initials, gets the Chinese title first, and Enter opens it with the values last used", async () => {
    // Used once from its page: what was filled in is remembered on this device.
    page.focusApp();
    await page.clickControl('.topbar-nav-button[data-view="launcher"]');
    await page.waitForView("launcher");
    await until("the item in the launcher", async () =>
      (await page.texts(".launcher-result .resource-title")).includes(REPLY_TITLE) ? true : undefined,
    );
    const id = await suite.running.app.execute<string>(
      `return [...document.querySelectorAll(".launcher-result")].find((row) => row.querySelector(".resource-title").textContent === arguments[0]).dataset.id;`,
      REPLY_TITLE,
    );
    await page.clickControl(`[data-action="select-resource"][data-id="${id}"]`);
    await page.clickControl(`.launcher-detail [data-action="open-detail"]`);
    await page.waitForView("detail");
    await page.fillField("#use-field-0", "王经理");
    // The clipboard takes text only in answer to a real click.
    await page.pointerClick('#use-form button[type="submit"]');
    await page.waitForNotice("success", "已复制到剪贴板，可以回到目标应用粘贴。");
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");

    await showFromAnotherWindow();
    await page.waitForView("launcher");
    await until("the focused search field", async () => ((await page.focusedId()) === "launcher-search" ? true : undefined));
    typeText("khhf");
    await searchFieldHolds("khhf");
    const selected = await until("the item selected first", async () => {
      const titles = await page.texts(".launcher-result.selected .resource-title");
      const first = (await page.texts(".launcher-result .resource-title"))[0];
      return titles[0] === REPLY_TITLE && first === REPLY_TITLE ? titles[0] : undefined;
    });
    expect(selected).toBe(REPLY_TITLE);
    expect(await page.texts(".launcher-result .resource-title")).toEqual([REPLY_TITLE, "整理新客户回复话术"]);
    expect(await page.texts(".launcher-result.selected mark")).toEqual(["客户回复"]);
    press("Return");
    await page.waitForView("detail");
    expect(await page.texts("#detail-title")).toEqual([REPLY_TITLE]);
    expect(await page.fieldValue("#use-field-0")).toBe("王经理");
    expect(inFront.text()).toBe("");
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");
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
