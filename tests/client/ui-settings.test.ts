import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { loadBackgroundSettings } from "../../client/core/settings/background";
import { loadInsertPermissionStatus } from "../../client/core/settings/insert-permission";
import { render } from "./support/render";
import { state, type InsertPermissionStatus } from "../../client/core/state";
import { loadWindowShortcutSettings, saveWindowShortcut } from "../../client/core/settings/window-shortcut";
import { control, installHost, key, page, show, startSignedIn, texts, type HostAnswer } from "./support/ui-app";

const DEFAULT = "CmdOrCtrl+Shift+Space";
const shortcutRecord = (shortcut: string, registered = shortcut !== "") => ({
  shortcut,
  default_shortcut: DEFAULT,
  enabled: shortcut !== "",
  registered,
});

// The settings view after the first shortcut query, over a host that keeps
// the shortcut it is given (or answers as `answers` say).
async function openSettings(answers: Record<string, HostAnswer> = {}) {
  let current = DEFAULT;
  const calls = installHost({
    desktop_get_window_shortcut: () => shortcutRecord(current),
    desktop_set_window_shortcut: ({ shortcut }) => {
      current = String(shortcut);
      return shortcutRecord(current);
    },
    desktop_get_insert_permission_status: () => ({ supported: true, ready: true, accessibility: { ready: true, message: "" } }),
    ...answers,
  });
  show("settings");
  await loadWindowShortcutSettings();
  return calls;
}

const captureButton = () => control(".shortcut-capture") as HTMLButtonElement;
const saveButton = () => control('[data-action="save-window-shortcut"]') as HTMLButtonElement;
const disableButton = () => control('[data-action="disable-window-shortcut"]') as HTMLButtonElement;
const shortcutStatus = () => control(".shortcut-card .shortcut-status");
const shortcutError = () => texts(".shortcut-card .settings-error");
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  startSignedIn();
});

afterEach(() => {
  desktopI18n.setLocale("zh-CN");
});

describe("capturing a window shortcut", () => {
  beforeEach(async () => {
    await openSettings();
    captureButton().click();
  });

  it("takes a combination with modifiers as the draft, without asking the host", () => {
    expect(captureButton().classList.contains("capturing")).toBe(true);
    expect(captureButton().textContent).toBe("请按下新的快捷键…");
    expect(saveButton().disabled).toBe(true);

    const event = key({ key: "j", code: "KeyJ", ctrlKey: true, altKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(state.windowShortcutDraft).toBe("CmdOrCtrl+Alt+J");
    expect(captureButton().textContent).toBe("Ctrl+Alt+J");
    expect(captureButton().classList.contains("capturing")).toBe(false);
    expect(saveButton().disabled).toBe(false);
    expect(state.windowShortcut).toBe(DEFAULT);
  });

  it("keeps capturing after a lone modifier, with a hint", () => {
    key({ key: "Shift", code: "ShiftLeft", shiftKey: true });
    expect(state.windowShortcutCapturing).toBe(true);
    expect(shortcutError()).toEqual(["请按下包含修饰键的快捷键。"]);
    key({ key: "x", code: "KeyX" });
    expect(state.windowShortcutCapturing).toBe(true);
    expect(state.windowShortcutDraft).toBe(DEFAULT);
  });

  it("refuses Shift with one key, which would take over ordinary typing", () => {
    key({ key: "Tab", code: "Tab", shiftKey: true });
    expect(state.windowShortcutCapturing).toBe(true);
    expect(state.windowShortcutDraft).toBe(DEFAULT);
    expect(shortcutError()).toEqual(["快捷键需要包含 Ctrl 或 Alt：只按 Shift 加一个键会占用正常输入。"]);
  });

  it("leaves with Escape and keeps the draft", () => {
    key({ key: "Shift", code: "ShiftLeft", shiftKey: true });
    const escape = key({ key: "Escape", code: "Escape" });
    expect(escape.defaultPrevented).toBe(true);
    expect(state.windowShortcutCapturing).toBe(false);
    expect(state.windowShortcutDraft).toBe(DEFAULT);
    expect(shortcutError()).toEqual([]);
    expect(captureButton().textContent).toBe("Ctrl+Shift+Space");
  });

  it("ignores auto-repeated presses", () => {
    const repeated = key({ key: "j", code: "KeyJ", ctrlKey: true, altKey: true, repeat: true });
    expect(repeated.defaultPrevented).toBe(false);
    expect(state.windowShortcutCapturing).toBe(true);
    expect(state.windowShortcutDraft).toBe(DEFAULT);
  });

  it.each([
    ["Ctrl+Shift+V", { key: "V", code: "KeyV", ctrlKey: true, shiftKey: true }],
    ["Ctrl+K", { key: "k", code: "KeyK", ctrlKey: true }],
  ])("refuses the reserved %s before the host is asked, and stays in settings", async (_name, press) => {
    key(press);
    expect(state.view).toBe("settings");
    expect(shortcutError()).toEqual(["该快捷键与 Lumeno 的其他功能冲突。"]);
    expect(saveButton().disabled).toBe(true);
    const calls = installHost();
    await saveWindowShortcut();
    expect(calls).toEqual([]);
  });

  it("gives other views their keys back once the user has left settings", () => {
    control('.topbar [data-view="home"]').click();
    key({ key: "k", code: "KeyK", ctrlKey: true });
    expect(state.view).toBe("launcher");
  });
});

describe("saving and disabling the window shortcut", () => {
  it("saves the captured shortcut and reports it registered", async () => {
    const calls = await openSettings();
    captureButton().click();
    key({ key: "j", code: "KeyJ", ctrlKey: true, altKey: true });
    saveButton().click();
    await flush();
    expect(calls.at(-1)).toEqual({ command: "desktop_set_window_shortcut", args: { shortcut: "CmdOrCtrl+Alt+J" } });
    expect(state.windowShortcut).toBe("CmdOrCtrl+Alt+J");
    expect(texts(".notice.success .notice-text")).toEqual(["快捷键已保存：Ctrl+Alt+J"]);
    expect(shortcutStatus().textContent).toBe("已注册");
    expect(saveButton().disabled).toBe(false);
  });

  it.each([
    ["the host's text", "快捷键不可用，可能已被其他应用占用：Ctrl+Alt+KeyG is already taken", "快捷键不可用，可能已被其他应用占用：Ctrl+Alt+KeyG is already taken"],
    ["the fallback for a blank refusal", "", "快捷键注册失败，可能已被其他应用占用，请换一个组合。"],
  ])("shows %s in the card and as an error notice when the host refuses", async (_name, refusal, shown) => {
    await openSettings({
      desktop_set_window_shortcut: () => {
        throw new Error(refusal);
      },
    });
    state.windowShortcutDraft = "CmdOrCtrl+Alt+G";
    await saveWindowShortcut();
    expect(shortcutError()).toEqual([shown]);
    expect(texts(".notice.error .notice-text")).toEqual([shown]);
    expect(state.windowShortcut).toBe(DEFAULT);
    expect(shortcutStatus().textContent).toBe("已注册");
  });

  it("disables the shortcut; the disable button then stays disabled", async () => {
    await openSettings();
    disableButton().click();
    await flush();
    expect(captureButton().textContent).toBe("已停用");
    expect(shortcutStatus().textContent).toBe("已停用");
    expect(shortcutStatus().className).toBe("shortcut-status muted");
    expect(disableButton().disabled).toBe(true);
    expect(saveButton().disabled).toBe(true);
    expect(texts(".notice.info .notice-text")).toEqual(["全局隐藏/显示快捷键已停用。"]);
  });

  it("shows the host's error when the first query fails, and without a host ends loading on the default", async () => {
    await openSettings({
      desktop_get_window_shortcut: () => {
        throw new Error("open local database: disk I/O error");
      },
    });
    expect(shortcutError()).toEqual(["open local database: disk I/O error"]);

    startSignedIn();
    delete window.lumenoHost;
    show("settings");
    await loadWindowShortcutSettings();
    expect(state.windowShortcutLoading).toBe(false);
    expect(captureButton().textContent).toBe("Ctrl+Shift+Space");
    expect(shortcutStatus().textContent).toBe("未注册，可能已被其他应用占用");
  });
});

describe("the shortcut status line", () => {
  it.each([
    [true, DEFAULT, true, "正在加载…", "success"],
    [true, "", false, "正在加载…", "muted"],
    [false, "", false, "已停用", "muted"],
    [false, DEFAULT, true, "已注册", "success"],
    [false, DEFAULT, false, "未注册，可能已被其他应用占用", "warning"],
  ])("loading %s, shortcut %j, registered %s: %s (%s)", (loading, shortcut, registered, text, statusClass) => {
    Object.assign(state, { windowShortcutLoading: loading, windowShortcut: shortcut, windowShortcutRegistered: registered });
    show("settings");
    expect(shortcutStatus().textContent).toBe(text);
    expect(shortcutStatus().className).toBe(`shortcut-status ${statusClass}`);
    expect(captureButton().disabled).toBe(loading);
  });
});

describe("a shortcut that cannot work, and the toggle command instead", () => {
  const advice = () => document.querySelector(".shortcut-card .toggle-command");
  const copyButton = () => control('[data-action="copy-toggle-command"]') as HTMLButtonElement;

  it.each([
    ["a session without global shortcuts", { registered: false, available: false }, "当前桌面会话不支持应用注册全局快捷键", true],
    ["a combination another app holds", { registered: false, available: true }, "未注册，可能已被其他应用占用", false],
  ])("%s: says why, and offers the host's command with a copy button", async (_name, answer, status, locked) => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    await openSettings({
      desktop_get_window_shortcut: () => ({ ...shortcutRecord(DEFAULT), ...answer, toggle_command: "/home/me/lumeno/build/lumeno --toggle" }),
    });
    expect(shortcutStatus().textContent).toBe(status);
    expect(shortcutStatus().className).toBe("shortcut-status warning");
    expect(advice()?.querySelector("code")?.textContent).toBe("/home/me/lumeno/build/lumeno --toggle");
    // Nothing can be registered in such a session; a taken one may be changed.
    expect(captureButton().disabled).toBe(locked);
    expect(saveButton().disabled).toBe(locked);

    copyButton().click();
    await flush();
    expect(writeText).toHaveBeenCalledWith("/home/me/lumeno/build/lumeno --toggle");
    expect(texts(".notice.success .notice-text")).toEqual(["命令已复制，可以粘贴到系统的键盘设置中。"]);
  });

  it("offers the installed command when the host names none, and nothing while the shortcut works or is off", async () => {
    await openSettings({ desktop_get_window_shortcut: () => shortcutRecord(DEFAULT, false) });
    expect(advice()?.querySelector("code")?.textContent).toBe("lumeno --toggle");

    await openSettings();
    expect(shortcutStatus().textContent).toBe("已注册");
    expect(advice()).toBeNull();
    disableButton().click();
    await flush();
    expect(advice()).toBeNull();
  });

  it("reports a copy the clipboard refused", async () => {
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: undefined });
    document.execCommand = () => false;
    await openSettings({ desktop_get_window_shortcut: () => ({ ...shortcutRecord(DEFAULT, false), available: false }) });
    copyButton().click();
    await flush();
    expect(texts(".notice.error .notice-text")).toEqual(["复制失败，请选中命令后手动复制。"]);
  });
});

describe("the insertion-permission card", () => {
  const status = (supported: boolean, ready: boolean, inputReady = ready): InsertPermissionStatus => ({
    supported,
    ready,
    accessibility: { ready: inputReady, message: "" },
  });

  it.each([
    ["pending", null, "正在检查权限…", "muted", "正在加载…", false, true],
    ["unsupported", status(false, false), "当前系统不支持此预检", "warning", "当前应用尚未获辅助功能授权", true, true],
    ["needing access", status(true, false), "需要授予辅助功能权限", "warning", "当前应用尚未获辅助功能授权", true, true],
    ["ready", status(true, true), "插入权限已就绪", "success", "当前应用已获辅助功能授权", false, false],
  ])("%s", (_name, report, overall, overallClass, row, hint, primary) => {
    state.insertPermissionStatus = report;
    show("settings");
    const line = control(".insert-permission-card .shortcut-status");
    expect(line.textContent).toBe(overall);
    expect(line.className).toBe(`shortcut-status ${overallClass}`);
    expect(texts(".insert-permission-row")).toEqual([row]);
    expect(texts(".insert-permission-card .settings-hint").length).toBe(hint ? 1 : 0);
    const check = control('[data-action="refresh-insert-permission"]');
    expect(check.classList.contains("primary")).toBe(primary);
    expect(check.textContent).toBe("重新检查");
  });

  it("queries again on each visit, reads missing fields as false, and shows a failure", async () => {
    let answer: HostAnswer = () => ({ supported: true, accessibility: {} });
    const calls = installHost({ desktop_get_insert_permission_status: (args) => answer(args) });
    show("home");
    control('.account-menu [data-view="settings"]').click();
    expect(calls.map((call) => call.command)).toEqual(["desktop_get_insert_permission_status"]);
    const check = control('[data-action="refresh-insert-permission"]') as HTMLButtonElement;
    expect(check.disabled).toBe(true);
    expect(check.textContent).toBe("正在检查权限…");
    await flush();
    expect(state.insertPermissionStatus).toEqual({ supported: true, ready: false, accessibility: { ready: false, message: "" } });

    answer = () => {
      throw new Error("");
    };
    control('[data-action="refresh-insert-permission"]').click();
    await flush();
    expect(texts(".insert-permission-card .settings-error")).toEqual(["无法检查插入权限。"]);
    expect(calls.length).toBe(2);
  });

  it("stays pending without a host, asking nothing", async () => {
    delete window.lumenoHost;
    await loadInsertPermissionStatus();
    show("settings");
    expect(control(".insert-permission-card .shortcut-status").textContent).toBe("正在检查权限…");
  });
});

describe("running in the background", () => {
  const record = (start_at_login: boolean, keep_running_in_background: boolean) => ({
    start_at_login,
    keep_running_in_background,
  });
  const checkbox = (id: string) => control(`#${id}`) as HTMLInputElement;

  it("shows the host's settings, changes each through the host, and offers quitting while closing only hides", async () => {
    let current = record(false, false);
    let failure = "";
    const calls = installHost({
      desktop_get_background_settings: () => current,
      desktop_set_start_at_login: ({ enabled }) => (current = { ...current, start_at_login: enabled === true }),
      desktop_set_keep_running_in_background: ({ enabled }) => {
        if (failure) throw new Error(failure);
        return (current = { ...current, keep_running_in_background: enabled === true });
      },
      desktop_quit: () => null,
    });
    show("settings");
    expect(checkbox("start-at-login").disabled).toBe(true);
    await loadBackgroundSettings();
    expect(texts("#background-card-title")).toEqual(["在后台运行"]);
    expect(texts(".background-card h3")).toEqual(["登录时启动", "关闭窗口后保持在后台"]);
    expect([checkbox("start-at-login").checked, checkbox("keep-running").checked]).toEqual([false, false]);
    expect(page().querySelector('[data-action="quit-app"]')).toBeNull();

    checkbox("start-at-login").click();
    await flush();
    checkbox("keep-running").click();
    await flush();
    expect(calls.map(({ command, args }) => [command, args])).toEqual([
      ["desktop_get_background_settings", {}],
      ["desktop_set_start_at_login", { enabled: true }],
      ["desktop_set_keep_running_in_background", { enabled: true }],
    ]);
    expect([checkbox("start-at-login").checked, checkbox("keep-running").checked]).toEqual([true, true]);
    expect(control('[data-action="quit-app"]').textContent).toBe("退出 Lumeno");
    control('[data-action="quit-app"]').click();
    await flush();
    expect(calls.at(-1)?.command).toBe("desktop_quit");

    // A refusal keeps what the host had, and says why.
    failure = "database is locked";
    checkbox("keep-running").click();
    await flush();
    expect(checkbox("keep-running").checked).toBe(true);
    expect(texts(".background-card .settings-error")).toEqual(["database is locked"]);
  });

  it("is not offered without a host", () => {
    delete window.lumenoHost;
    show("settings");
    expect(page().querySelector(".background-card")).toBeNull();
  });
});

describe("the help view", () => {
  it("keeps the web view on the page when the support mail link is clicked, asking the host nothing", () => {
    const calls = installHost();
    show("help");
    const link = control(".help-support a");
    expect(link.getAttribute("href")).toBe("mailto:support@lumeno.test");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(calls).toEqual([]);
  });
});

describe("in English", () => {
  const CHINESE = /[\u3400-\u9fff\u3000-\u303f\uff00-\uffef]/;

  function chineseLeftOn(root: HTMLElement): string[] {
    const found = [...root.querySelectorAll<HTMLElement>("*")].flatMap((element) =>
      ["aria-label", "title", "placeholder"].map((name) => element.getAttribute(name) ?? ""),
    );
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) found.push(node.textContent ?? "");
    return found.filter((text) => CHINESE.test(text));
  }

  it("shows no Chinese fixed text in settings, in each card state", () => {
    desktopI18n.setLocale("en-US");
    installHost();
    state.windowShortcutLoading = false;
    state.windowShortcutDraft = "CmdOrCtrl+K";
    state.insertPermissionStatus = { supported: false, ready: false, accessibility: { ready: false, message: "当前系统不使用 macOS 插入权限预检。" } };
    state.desktopUpdateCapability = { supported: false, currentVersion: "0.1.7" };
    state.desktopUpdateStatus = "unsupported";
    expect(chineseLeftOn(show("settings"))).toEqual([]);
    expect(control(".settings-note").textContent).toBe("Default: Ctrl+Shift+Space");

    captureButton().click();
    state.insertPermissionStatus = null;
    state.desktopUpdateCapability = { supported: true, currentVersion: "0.1.7" };
    state.desktopUpdateStatus = "downloading";
    state.desktopUpdateProgress = { downloaded: 5, total: 10 };
    render();
    expect(chineseLeftOn(page())).toEqual([]);
  });

  it("shows no Chinese fixed text in help, and leaves the service address as it is", () => {
    desktopI18n.setLocale("en-US");
    expect(chineseLeftOn(show("help"))).toEqual([]);
    expect(control(".fixed-endpoint").textContent).toBe("http://127.0.0.1:8080");
    expect(control(".help-support").textContent).toBe("Support email:support@lumeno.test");
  });
});
