// The shell and the library views in the real app, signed in to the reference
// service: the launcher by keyboard, the unfinished item that survives
// everything, saving offline, and filling an item onto the X clipboard.
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";

import { press } from "./support/desktop";
import { AppPage, typeText, until } from "./support/page";
import { startSignedInApp, stopApp } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const suite = useSignedInApp();
const page = new AppPage(() => suite.running);

async function openLauncherWithKeys(): Promise<void> {
  page.focusApp();
  press("ctrl+k");
  await page.waitForView("launcher");
  await until("the focused search field", async () => ((await page.focusedId()) === "launcher-search" ? true : undefined));
}

async function typeQuery(query: string): Promise<void> {
  typeText(query);
  await until(`the query ${query}`, async () => ((await page.fieldValue("#launcher-search")) === query ? true : undefined));
}

const BODY = "# Weekly check\nReview {{topic}} before Friday.";

describe("the shell and the library views", () => {
  it("lands on home with the demo account's items", async () => {
    await page.waitForView("home");
    expect(await page.texts(".resource-row .resource-title")).toEqual(
      expect.arrayContaining(["产品更新公告", "Pull request self-check"]),
    );
    expect(await page.texts(".topbar-nav-button.active")).toEqual(["首页"]);
  });

  it("keeps a half-written item over Ctrl+K, navigation and a restart", async () => {
    await page.clickControl('[data-action="open-create"]');
    await page.waitForView("create");
    await until("the focused body", async () => ((await page.focusedId()) === "create-body" ? true : undefined));
    typeText(BODY);
    await until("the typed body", async () => ((await page.fieldValue("#create-body")) === BODY ? true : undefined));
    expect(await page.fieldValue("#create-title-input")).toBe("Weekly check");

    await openLauncherWithKeys();
    await page.clickControl('.topbar-nav-button[data-view="templates"]');
    await page.waitForView("templates");
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");
    await page.clickControl('[data-action="open-create"]');
    await page.waitForView("create");
    expect(await page.fieldValue("#create-body")).toBe(BODY);

    await stopApp(suite.running);
    suite.running = await startSignedInApp(suite.dataHome, suite.service);
    await page.clickControl('[data-action="open-create"]');
    await page.waitForView("create");
    expect(await page.fieldValue("#create-body")).toBe(BODY);
    expect(await page.texts(".draft-hint")).toEqual(["草稿已暂存于本机，切换页面后仍会保留。"]);
  });

  it("saves while the service fails and opens the item with the info notice", async () => {
    suite.service.failRequests({ "/sync": 1 });
    try {
      await page.clickControl('#create-form button[type="submit"]');
      await page.waitForView("detail");
      expect(await page.texts("#detail-title")).toEqual(["Weekly check"]);
      await until("the saved notice", async () =>
        (await page.texts(".notice.info .notice-text")).includes("已保存到本机同步队列，网络恢复后会自动上传。") ? true : undefined,
      );
      expect(await page.texts('[data-action="back-from-detail"]')).toEqual(["← 返回首页"]);
    } finally {
      suite.service.failRequests({});
    }
  });

  it("opens the launcher with Ctrl+K from every view, filters as the user types, and returns with Esc", async () => {
    for (const [tab, view] of [["templates", "templates"], ["home", "home"]] as const) {
      await page.clickControl(`.topbar-nav-button[data-view="${tab}"]`);
      await page.waitForView(view);
      await openLauncherWithKeys();
      expect(await page.texts(".topbar-nav-button.active")).toEqual(["快捷搜索"]);
      await typeQuery("pull");
      expect(await page.texts(".launcher-result .resource-title")).toEqual(["Pull request self-check"]);
      expect(await page.texts(".panel-heading h2")).toEqual(["搜索结果"]);
      press("Escape");
      await page.waitForView("home");
    }
    await page.clickControl(".resource-row");
    await page.waitForView("detail");
    await openLauncherWithKeys();
    expect(await page.fieldValue("#launcher-search")).toBe("");
  });

  it("opens the item chosen with the arrow keys, and going back brings query and selection back", async () => {
    await typeQuery("check");
    expect(await page.texts(".launcher-result .resource-title")).toHaveLength(2);
    press("Down");
    const chosen = await until("the moved selection", async () => {
      const selected = await page.texts(".launcher-result.selected .resource-title");
      const all = await page.texts(".launcher-result .resource-title");
      return selected[0] === all[1] ? selected[0] : undefined;
    });
    press("Return");
    await page.waitForView("detail");
    expect(await page.texts("#detail-title")).toEqual([chosen]);
    await page.clickControl('[data-action="back-from-detail"]');
    await page.waitForView("launcher");
    expect(await page.fieldValue("#launcher-search")).toBe("check");
    expect(await page.texts(".launcher-result.selected .resource-title")).toEqual([chosen]);
  });

  it("fills the variables and puts the rendered text on the X clipboard", async () => {
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");
    const row = await suite.running.app.execute<string>(
      `return [...document.querySelectorAll(".resource-row")].find((row) => row.textContent.includes("产品更新公告")).dataset.id`,
    );
    await page.clickControl(`.resource-row[data-id="${row}"]`);
    await page.waitForView("detail");
    await suite.running.app.execute(`document.querySelector("#use-field-0").focus()`);
    page.focusApp();
    typeText("v2 ships today");
    await until("the typed value", async () => ((await page.fieldValue("#use-field-0")) === "v2 ships today" ? true : undefined));
    await page.pointerClick('#use-form button[type="submit"]');
    const expected = "请把下面的更新要点写成一段面向用户的公告，语气友好、不超过 200 字：\n\nv2 ships today";
    const copied = await until("the X clipboard", () => {
      try {
        const text = execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", timeout: 2000 });
        return text === expected ? text : undefined;
      } catch {
        return undefined;
      }
    });
    expect(copied).toBe(expected);
    expect(await page.texts(".notice.success .notice-text")).toEqual(["已复制到剪贴板，可以回到目标应用粘贴。"]);
    // The typed value is still there after the notice's render pass.
    expect(await page.fieldValue("#use-field-0")).toBe("v2 ships today");
  });

  it("lays each view out within the window at 960 × 720 and at 680 px wide, with screenshots", async () => {
    const views: [string, string, () => Promise<void>][] = [
      ["home", "home", () => page.clickControl('.topbar-nav-button[data-view="home"]')],
      ["launcher", "launcher", () => page.clickControl('.topbar-nav-button[data-view="launcher"]')],
      ["detail", "detail", () => page.clickControl('.launcher-detail [data-action="open-detail"]')],
      ["templates", "templates", () => page.clickControl('.topbar-nav-button[data-view="templates"]')],
      ["create", "create", async () => {
        await page.clickControl('.topbar-nav-button[data-view="home"]');
        await page.waitForView("home");
        await page.clickControl('[data-action="open-create"]');
      }],
    ];
    for (const width of [960, 680]) {
      await suite.running.app.setWindowRect({ width, height: 720 });
      for (const [name, view, open] of views) {
        await open();
        await page.waitForView(view);
        await page.settle();
        expect(await page.layoutProblems(), `${name} at ${width} px`).toEqual([]);
        page.screenshot(`views-${name}-${width}`);
      }
    }
    const narrow = await suite.running.app.execute<{ help: string; tagline: string }>(`return {
      help: getComputedStyle(document.querySelector('.topbar-nav-button.help')).display,
      tagline: getComputedStyle(document.querySelector('.brand-tagline')).display,
    }`);
    expect(narrow).toEqual({ help: "none", tagline: "none" });
  });

  it("shows no Chinese fixed text on these views in English", async () => {
    await suite.running.app.setWindowRect({ width: 960, height: 720 });
    await page.clickControl('[data-view="settings"]');
    await page.waitForView("settings");
    await page.fillField('select[data-action="set-ui-locale"]', "en-US");
    await page.waitForNotice("success", "Display language saved.");
    const views: [string, string][] = [
      ['.topbar-nav-button[data-view="home"]', "home"],
      ['.topbar-nav-button[data-view="launcher"]', "launcher"],
      ['.launcher-detail [data-action="open-detail"]', "detail"],
      ['.topbar-nav-button[data-view="templates"]', "templates"],
      ['.topbar-nav-button[data-view="home"]', "home"],
      ['[data-action="open-create"]', "create"],
    ];
    for (const [control, view] of views) {
      await page.clickControl(control);
      await page.waitForView(view);
      expect(await page.chineseFixedTexts(), view).toEqual([]);
    }
  });
});
