// The settings and help views in the real app, signed in to the reference
// service: a new window shortcut captured from real key presses and pressed
// system-wide, one another application holds at start, the host's insertion
// and update reports, the service address of this build, and both views in
// English.
import { describe, expect, it } from "vitest";

import { appBinary } from "./support/app";
import { TextTarget, activeWindow, eventually, hostCall, press, windowState } from "./support/desktop";
import { AppPage, until } from "./support/page";
import { clipboard } from "./support/real-targets";
import { startSignedInApp, stopApp } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const suite = useSignedInApp();
const page = new AppPage(() => suite.running);

async function textOf(selector: string): Promise<string | undefined> {
  return (await page.texts(selector))[0];
}

async function waitForText(selector: string, expected: string): Promise<void> {
  await until(`${selector} to read ${expected}`, async () => ((await textOf(selector)) === expected ? true : undefined));
}

const shownInFront = () =>
  windowState(suite.running.window) === "Normal" && activeWindow() === suite.running.window ? true : undefined;
const hidden = () => (windowState(suite.running.window) === "Withdrawn" ? true : undefined);

async function openSettings(): Promise<void> {
  await page.clickControl('.account-menu [data-view="settings"]');
  await page.waitForView("settings");
}

describe("the settings view", () => {
  it("opens from the account menu with the host's reports", async () => {
    await page.waitForView("home");
    await openSettings();
    await waitForText(".shortcut-card .shortcut-status", "已注册");
    expect(await textOf(".shortcut-capture")).toBe("Ctrl+Shift+Space");
    expect(await textOf(".settings-note")).toBe("默认：Ctrl+Shift+Space");

    // X11 with XTest: insertion needs no permission here.
    await waitForText(".insert-permission-card .shortcut-status", "插入权限已就绪");
    expect(await page.texts(".insert-permission-row.success")).toEqual(["当前应用已获辅助功能授权"]);
    expect(await page.texts(".insert-permission-card .settings-hint")).toEqual([]);
    expect(await page.texts('.insert-permission-card [data-action="refresh-insert-permission"]:not(.primary)')).toEqual([
      "重新检查",
    ]);

    // This build cannot update itself.
    expect(await textOf(".update-card .update-status")).toBe("当前为开发版，更新功能仅在正式签名版可用。");
    expect(await page.texts(".update-card button:disabled")).toEqual(["仅正式版可用"]);
  });

  it("captures a new window shortcut from real key presses and saves it", async () => {
    page.focusApp();
    await page.clickControl('[data-action="capture-window-shortcut"]');
    await waitForText(".shortcut-capture.capturing", "请按下新的快捷键…");
    press("ctrl+alt+j");
    await waitForText(".shortcut-capture", "Ctrl+Alt+J");
    expect(await page.texts(".shortcut-card .settings-error")).toEqual([]);

    await page.clickControl('[data-action="save-window-shortcut"]');
    await page.waitForNotice("success", "快捷键已保存：Ctrl+Alt+J");
    await waitForText(".shortcut-card .shortcut-status", "已注册");
    expect(await hostCall(suite.running.app, "desktop_get_window_shortcut")).toMatchObject({
      ok: { shortcut: "CmdOrCtrl+Alt+J", registered: true },
    });
  });

  it("toggles the window with the new shortcut, and no longer with the old default", async () => {
    await eventually("the window in front", shownInFront);
    // Were the old default still held, it would hide the window and the new
    // shortcut would show it again.
    press("ctrl+shift+space");
    press("ctrl+alt+j");
    await eventually("the window hidden", hidden);
    press("ctrl+alt+j");
    await eventually("the window in front again", shownInFront);
  });
});

describe("the help view", () => {
  it("shows the service address this build is tied to", async () => {
    await page.clickControl('.topbar-nav-button[data-view="help"]');
    await page.waitForView("help");
    expect(await page.texts(".fixed-endpoint")).toEqual([suite.service.server.url]);
    expect(await page.texts(".help-card h2")).toEqual(["创建内容", "搜索", "使用"]);
  });

  it("keeps the app on screen when the support mail link is clicked", async () => {
    await page.pointerClick(".help-support a");
    // A later click of the user's, handled only once the link's is.
    await page.pointerClick('.topbar-nav-button[data-view="templates"]');
    await page.waitForView("templates");
    expect(await suite.running.app.url()).toBe("lumeno://app/index.html");
  });
});

describe("the look", () => {
  it("lays settings and help out within the window at 960 × 720 and 680 px wide, with screenshots", async () => {
    const views: [string, () => Promise<void>][] = [
      ["settings", openSettings],
      ["help", async () => {
        await page.clickControl('.account-menu [data-view="help"]');
        await page.waitForView("help");
      }],
    ];
    for (const width of [960, 680]) {
      await suite.running.app.setWindowRect({ width, height: 720 });
      for (const [name, open] of views) {
        await open();
        await page.settle();
        expect(await page.layoutProblems(), `${name} at ${width} px`).toEqual([]);
        page.screenshot(`views-${name}-${width}`);
        await suite.running.app.execute("window.scrollTo(0, document.body.scrollHeight)");
        await page.settle();
        page.screenshot(`views-${name}-${width}-end`);
        await suite.running.app.execute("window.scrollTo(0, 0)");
      }
    }
    await suite.running.app.setWindowRect({ width: 960, height: 720 });
  });
});

describe("a reserved combination", () => {
  it("is refused in the card, before the host is asked", async () => {
    await openSettings();
    page.focusApp();
    await page.clickControl('[data-action="capture-window-shortcut"]');
    await waitForText(".shortcut-capture.capturing", "请按下新的快捷键…");
    press("ctrl+k");
    await waitForText(".shortcut-card .settings-error", "该快捷键与 Lumeno 的其他功能冲突。");
    expect(await page.currentView()).toBe("settings-page");
    expect(await page.texts('[data-action="save-window-shortcut"]:disabled')).toEqual(["保存快捷键"]);
    // Escape leaves a new capture and keeps the draft.
    await page.clickControl('[data-action="capture-window-shortcut"]');
    await waitForText(".shortcut-capture.capturing", "请按下新的快捷键…");
    press("Escape");
    await waitForText(".shortcut-capture:not(.capturing)", "Ctrl+K");
    expect(await page.texts(".shortcut-card .settings-error")).toEqual(["该快捷键与 Lumeno 的其他功能冲突。"]);
  });
});

describe("a window shortcut another application holds at start", () => {
  it("is reported taken in the card, which copies the toggle command from a real click", async () => {
    // The app saved Ctrl+Alt+J above; another application takes it while the app is away.
    await stopApp(suite.running);
    const holder = await TextTarget.start({ grab: "ctrl+alt+j" });
    try {
      expect(holder.grabFailed).toBe(false);
      suite.running = await startSignedInApp(suite.dataHome, suite.service);
      await openSettings();
      await waitForText(".shortcut-card .shortcut-status", "未注册，可能已被其他应用占用");
      expect(await page.texts(".shortcut-card .toggle-command code")).toEqual([`${appBinary} --toggle`]);
      page.focusApp();
      await page.pointerClick('[data-action="copy-toggle-command"]');
      await page.waitForNotice("success", "命令已复制，可以粘贴到系统的键盘设置中。");
      expect(clipboard.get()).toBe(`${appBinary} --toggle`);
      page.screenshot("views-settings-shortcut-taken");
    } finally {
      await holder.close();
    }
  });
});

describe("in English", () => {
  it("shows settings and help without Chinese fixed text", async () => {
    await openSettings();
    await page.fillField('select[data-action="set-ui-locale"]', "en-US");
    await page.waitForNotice("success", "Display language saved.");
    await waitForText("#settings-title", "Settings");
    expect(await page.chineseFixedTexts()).toEqual([]);

    await page.clickControl('.topbar-nav-button[data-view="help"]');
    await page.waitForView("help");
    expect(await textOf("#help-title")).toBe("Learn Lumeno in three steps");
    expect(await page.chineseFixedTexts()).toEqual([]);
  });
});
