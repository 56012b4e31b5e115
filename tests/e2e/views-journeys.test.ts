// The shell and the library views in the real app, signed in to the reference
// service: the launcher by keyboard, the unfinished item that survives
// everything, saving offline, and filling an item onto the X clipboard.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { freshDataHome } from "./support/app";
import { WindowManager, eventually, press } from "./support/desktop";
import { SecretService } from "./support/secret-service";
import {
  SCREENSHOTS,
  startReferenceService,
  startSignedInApp,
  stopApp,
  type ReferenceService,
  type RunningApp,
} from "./support/signed-in-app";

function xdotool(...args: string[]): void {
  execFileSync("xdotool", args, { stdio: "ignore" });
}

let wm: WindowManager;
let keyring: SecretService;
let service: ReferenceService;
let running: RunningApp;
const dataHome = freshDataHome();

beforeAll(async () => {
  wm = await WindowManager.start();
  keyring = await SecretService.start();
  service = await startReferenceService();
  running = await startSignedInApp(dataHome, service);
}, 120_000);

afterAll(async () => {
  if (running) await stopApp(running);
  await service?.stop();
  await keyring?.stop();
  await wm?.stop();
});

// The view on screen, by the class of its page.
function currentView(): Promise<string> {
  return running.app.execute<string>(`
    const view = document.querySelector("#app .page > section, #app .page > .loading-state");
    return view ? view.className : "";`);
}

// Bounds are generous: the app may share the machine with builds.
function until<T>(what: string, probe: () => T | undefined | Promise<T | undefined>): Promise<T> {
  return eventually(what, probe, 20_000);
}

async function waitForView(view: string): Promise<void> {
  await until(`the ${view} view`, async () => ((await currentView()) === `${view}-page` ? true : undefined));
}

// Clicks through the page's own handlers (navigation needs no real pointer).
async function clickControl(selector: string): Promise<void> {
  const found = await running.app.execute<boolean>(
    `const control = document.querySelector(arguments[0]); if (!control) return false; control.click(); return true;`,
    selector,
  );
  if (!found) throw new Error(`no ${selector} on the page`);
}

// A real pointer click, which counts as the user's gesture (the clipboard needs one).
async function pointerClick(selector: string): Promise<void> {
  const centre = await running.app.execute<[number, number] | null>(
    `const control = document.querySelector(arguments[0]);
     if (!control) return null;
     control.scrollIntoView({ block: "center" });
     const box = control.getBoundingClientRect();
     return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`,
    selector,
  );
  if (!centre) throw new Error(`no ${selector} on the page`);
  xdotool("mousemove", "--window", running.window, String(centre[0]), String(centre[1]), "click", "1");
}

function focusApp(): void {
  xdotool("windowactivate", "--sync", running.window);
}

// xdotool's typing drops line feeds: each line break is a press of Return.
function typeText(text: string): void {
  text.split("\n").forEach((line, index) => {
    if (index > 0) press("Return");
    if (line !== "") xdotool("type", "--delay", "30", line);
  });
}

function focusedId(): Promise<string> {
  return running.app.execute<string>("return document.activeElement ? document.activeElement.id : ''");
}

function fieldValue(selector: string): Promise<string | null> {
  return running.app.execute<string | null>(
    `const field = document.querySelector(arguments[0]); return field ? field.value : null;`,
    selector,
  );
}

function texts(selector: string): Promise<string[]> {
  return running.app.execute<string[]>(
    `return [...document.querySelectorAll(arguments[0])].map((element) => element.textContent.trim());`,
    selector,
  );
}

async function openLauncherWithKeys(): Promise<void> {
  focusApp();
  press("ctrl+k");
  await waitForView("launcher");
  await until("the focused search field", async () => ((await focusedId()) === "launcher-search" ? true : undefined));
}

async function typeQuery(query: string): Promise<void> {
  typeText(query);
  await until(`the query ${query}`, async () => ((await fieldValue("#launcher-search")) === query ? true : undefined));
}

const BODY = "# Weekly check\nReview {{topic}} before Friday.";

describe("the shell and the library views", () => {
  it("lands on home with the demo account's items", async () => {
    await waitForView("home");
    expect(await texts(".resource-row .resource-title")).toEqual(
      expect.arrayContaining(["产品更新公告", "Pull request self-check"]),
    );
    expect(await texts(".topbar-nav-button.active")).toEqual(["首页"]);
  });

  it("keeps a half-written item over Ctrl+K, navigation and a restart", async () => {
    await clickControl('[data-action="open-create"]');
    await waitForView("create");
    await until("the focused body", async () => ((await focusedId()) === "create-body" ? true : undefined));
    typeText(BODY);
    await until("the typed body", async () => ((await fieldValue("#create-body")) === BODY ? true : undefined));
    expect(await fieldValue("#create-title-input")).toBe("Weekly check");

    await openLauncherWithKeys();
    await clickControl('.topbar-nav-button[data-view="templates"]');
    await waitForView("templates");
    await clickControl('.topbar-nav-button[data-view="home"]');
    await waitForView("home");
    await clickControl('[data-action="open-create"]');
    await waitForView("create");
    expect(await fieldValue("#create-body")).toBe(BODY);

    await stopApp(running);
    running = await startSignedInApp(dataHome, service);
    await clickControl('[data-action="open-create"]');
    await waitForView("create");
    expect(await fieldValue("#create-body")).toBe(BODY);
    expect(await texts(".draft-hint")).toEqual(["草稿已暂存于本机，切换页面后仍会保留。"]);
  });

  it("saves while the service fails and opens the item with the info notice", async () => {
    service.failRequests({ "/sync": 1 });
    try {
      await clickControl('#create-form button[type="submit"]');
      await waitForView("detail");
      expect(await texts("#detail-title")).toEqual(["Weekly check"]);
      await until("the saved notice", async () =>
        (await texts(".notice.info .notice-text")).includes("已保存到本机同步队列，网络恢复后会自动上传。") ? true : undefined,
      );
      expect(await texts('[data-action="back-from-detail"]')).toEqual(["← 返回首页"]);
    } finally {
      service.failRequests({});
    }
  });

  it("opens the launcher with Ctrl+K from every view, filters as the user types, and returns with Esc", async () => {
    for (const [tab, view] of [["templates", "templates"], ["home", "home"]] as const) {
      await clickControl(`.topbar-nav-button[data-view="${tab}"]`);
      await waitForView(view);
      await openLauncherWithKeys();
      expect(await texts(".topbar-nav-button.active")).toEqual(["快捷搜索"]);
      await typeQuery("pull");
      expect(await texts(".launcher-result .resource-title")).toEqual(["Pull request self-check"]);
      expect(await texts(".panel-heading h2")).toEqual(["搜索结果"]);
      press("Escape");
      await waitForView("home");
    }
    await clickControl(".resource-row");
    await waitForView("detail");
    await openLauncherWithKeys();
    expect(await fieldValue("#launcher-search")).toBe("");
  });

  it("opens the item chosen with the arrow keys, and going back brings query and selection back", async () => {
    await typeQuery("check");
    expect(await texts(".launcher-result .resource-title")).toHaveLength(2);
    press("Down");
    const chosen = await until("the moved selection", async () => {
      const selected = await texts(".launcher-result.selected .resource-title");
      const all = await texts(".launcher-result .resource-title");
      return selected[0] === all[1] ? selected[0] : undefined;
    });
    press("Return");
    await waitForView("detail");
    expect(await texts("#detail-title")).toEqual([chosen]);
    await clickControl('[data-action="back-from-detail"]');
    await waitForView("launcher");
    expect(await fieldValue("#launcher-search")).toBe("check");
    expect(await texts(".launcher-result.selected .resource-title")).toEqual([chosen]);
  });

  it("fills the variables and puts the rendered text on the X clipboard", async () => {
    await clickControl('.topbar-nav-button[data-view="home"]');
    await waitForView("home");
    const row = await running.app.execute<string>(
      `return [...document.querySelectorAll(".resource-row")].find((row) => row.textContent.includes("产品更新公告")).dataset.id`,
    );
    await clickControl(`.resource-row[data-id="${row}"]`);
    await waitForView("detail");
    await running.app.execute(`document.querySelector("#use-field-0").focus()`);
    focusApp();
    typeText("v2 ships today");
    await until("the typed value", async () => ((await fieldValue("#use-field-0")) === "v2 ships today" ? true : undefined));
    await pointerClick('#use-form button[type="submit"]');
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
    expect(await texts(".notice.success .notice-text")).toEqual(["已复制到剪贴板，可以回到目标应用粘贴。"]);
    // The typed value is still there after the notice's render pass.
    expect(await fieldValue("#use-field-0")).toBe("v2 ships today");
  });

  it("saves a screenshot of each view at 960 × 720 and at 680 px wide", async () => {
    mkdirSync(SCREENSHOTS, { recursive: true });
    const views: [string, string, () => Promise<void>][] = [
      ["home", "home", () => clickControl('.topbar-nav-button[data-view="home"]')],
      ["launcher", "launcher", () => clickControl('.topbar-nav-button[data-view="launcher"]')],
      ["detail", "detail", () => clickControl('.launcher-detail [data-action="open-detail"]')],
      ["templates", "templates", () => clickControl('.topbar-nav-button[data-view="templates"]')],
      ["create", "create", async () => {
        await clickControl('.topbar-nav-button[data-view="home"]');
        await waitForView("home");
        await clickControl('[data-action="open-create"]');
      }],
    ];
    for (const width of [960, 680]) {
      await running.app.setWindowRect({ width, height: 720 });
      for (const [name, view, open] of views) {
        await open();
        await waitForView(view);
        // The catalog load, the notice and the fonts settle before the picture.
        await new Promise((resolve) => setTimeout(resolve, 700));
        const file = join(SCREENSHOTS, `views-${name}-${width}.png`);
        execFileSync("import", ["-window", running.window, file], { stdio: "ignore" });
      }
    }
    const narrow = await running.app.execute<{ help: string; tagline: string }>(`return {
      help: getComputedStyle(document.querySelector('.topbar-nav-button.help')).display,
      tagline: getComputedStyle(document.querySelector('.brand-tagline')).display,
    }`);
    expect(narrow).toEqual({ help: "none", tagline: "none" });
  });
});
