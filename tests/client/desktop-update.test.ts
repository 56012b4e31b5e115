import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  applyDesktopUpdateProgress,
  checkDesktopUpdateOnStartup,
  checkForDesktopUpdate,
  installDesktopUpdate,
  loadDesktopUpdateCapability,
} from "../../client/core/settings/desktop-update";
import { state } from "../../client/core/state";
import { control, installHost, show, startSignedIn, texts, type HostAnswer } from "./support/ui-app";

const SUPPORTED = { supported: true, currentVersion: "0.1.7" };

function updateHost(answers: Record<string, HostAnswer>) {
  return installHost({ desktop_get_update_capability: () => SUPPORTED, ...answers });
}

const statusText = () => control(".update-card .update-status").textContent;
const button = () => control(".update-card .settings-actions button") as HTMLButtonElement;

beforeEach(() => {
  startSignedIn();
  installHost();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the update card", () => {
  it.each([
    ["unsupported", { supported: false, currentVersion: "0.1.7" }, "unsupported", "当前为开发版，更新功能仅在正式签名版可用。", "仅正式版可用", true],
    ["no capability yet", null, "capability-checking", "正在准备更新功能…", "正在准备更新功能…", true],
    ["checking", SUPPORTED, "checking", "正在检查更新…", "正在检查更新…", true],
    ["latest", SUPPORTED, "latest", "当前已是最新版本。", "检查更新", false],
    ["verifying", SUPPORTED, "verifying", "正在验证签名…", "检查更新", true],
    ["downloading", SUPPORTED, "downloading", "正在下载并安装…", "检查更新", true],
    ["restarting", SUPPORTED, "restarting", "安装完成，应用即将重启…", "安装完成，应用即将重启…", true],
    ["idle", SUPPORTED, "idle", "当前版本 0.1.7", "检查更新", false],
  ] as const)("%s", (_name, capability, status, shown, label, disabled) => {
    Object.assign(state, { desktopUpdateCapability: capability, desktopUpdateStatus: status });
    show("settings");
    expect(statusText()).toBe(shown);
    expect(button().textContent).toBe(label);
    expect(button().disabled).toBe(disabled);
  });

  it("is unavailable without a host bridge", () => {
    delete window.lumenoHost;
    Object.assign(state, { desktopUpdateCapability: SUPPORTED, desktopUpdateStatus: "idle" });
    show("settings");
    expect(statusText()).toBe("当前为开发版，更新功能仅在正式签名版可用。");
    expect(button().disabled).toBe(true);
  });

  it("offers a found update with its notes, line breaks kept", () => {
    Object.assign(state, {
      desktopUpdateCapability: SUPPORTED,
      desktopUpdateStatus: "available",
      pendingDesktopUpdate: { version: "0.2.0", notes: "修复同步\n<b>更快</b>", currentVersion: "0.1.7" },
    });
    show("settings");
    expect(statusText()).toBe("发现新版本：0.2.0");
    expect(button().dataset.action).toBe("install-desktop-update");
    expect(button().classList.contains("primary")).toBe(true);
    expect(control(".update-notes").textContent).toBe("更新说明：修复同步\n<b>更快</b>");
  });

  it("shows the last error on its own line", () => {
    Object.assign(state, { desktopUpdateCapability: SUPPORTED, desktopUpdateStatus: "error", desktopUpdateError: "更新失败，请重新检查。" });
    show("settings");
    expect(statusText()).toBe("当前版本 0.1.7");
    expect(texts(".update-card .update-error")).toEqual(["更新失败，请重新检查。"]);
  });
});

describe("download progress", () => {
  it.each([
    [{ downloaded: 40, contentLength: 0 }, "正在下载更新…", null],
    [{ downloaded: 40 }, "正在下载更新…", null],
    [{ downloaded: 50, contentLength: 200 }, "正在下载更新… 25%", "25"],
    [{ downloaded: 250, contentLength: 200 }, "正在下载更新… 100%", "100"],
    [{ downloaded: "many", contentLength: 200 }, "正在下载更新… 0%", "0"],
  ])("%j reads %j", (payload, text, bar) => {
    state.desktopUpdateCapability = SUPPORTED;
    show("settings");
    applyDesktopUpdateProgress({ phase: "downloading", ...payload });
    expect(state.desktopUpdateStatus).toBe("downloading");
    expect(texts(".update-card .update-progress")).toEqual([text]);
    expect(document.querySelector(".update-card progress")?.getAttribute("value") ?? null).toBe(bar);
  });

  it.each([
    ["verifying", "verifying", "正在验证签名…"],
    ["installed", "restarting", null],
    ["failed", "error", null],
  ])("phase %s moves to %s", (phase, status, progress) => {
    state.desktopUpdateCapability = SUPPORTED;
    state.desktopUpdateProgress = { downloaded: 1, total: 2 };
    show("settings");
    applyDesktopUpdateProgress({ phase });
    expect(state.desktopUpdateStatus).toBe(status);
    expect(texts(".update-card .update-progress")).toEqual(progress ? [progress] : []);
  });

  it("ignores payloads that are not records", () => {
    state.desktopUpdateStatus = "idle";
    for (const payload of [null, "downloading", 3, ["downloading"]]) applyDesktopUpdateProgress(payload);
    expect(state.desktopUpdateStatus).toBe("idle");
  });
});

describe("checking for an update", () => {
  it("announces a found update even when the start-up check is silent", async () => {
    const calls = updateHost({ desktop_check_for_update: () => ({ version: "0.2.0", notes: "x" }) });
    await checkDesktopUpdateOnStartup();
    expect(calls.map((call) => call.command)).toEqual(["desktop_get_update_capability", "desktop_check_for_update"]);
    expect(state.desktopUpdateStatus).toBe("available");
    expect(state.pendingDesktopUpdate).toEqual({ version: "0.2.0", notes: "x", currentVersion: "0.1.7" });
    expect(state.notice).toMatchObject({ text: "发现新版本：0.2.0", type: "info" });
  });

  it("stays quiet at start-up when nothing is new, and reports it when asked", async () => {
    updateHost({ desktop_check_for_update: () => null });
    await checkDesktopUpdateOnStartup();
    expect(state.desktopUpdateStatus).toBe("latest");
    expect(state.notice).toBeNull();
    await checkForDesktopUpdate();
    expect(state.notice).toMatchObject({ text: "当前已是最新版本。", type: "success" });
  });

  it("asks nothing more than the capability of a host that cannot update", async () => {
    const calls = updateHost({ desktop_get_update_capability: () => ({ supported: false, currentVersion: "0.1.7" }) });
    await checkDesktopUpdateOnStartup();
    expect(calls.map((call) => call.command)).toEqual(["desktop_get_update_capability"]);
    expect(state.desktopUpdateStatus).toBe("unsupported");
    expect(state.notice).toBeNull();
    await checkForDesktopUpdate();
    expect(calls.length).toBe(1);
    expect(state.notice).toMatchObject({ text: "当前为开发版，更新功能仅在正式签名版可用。", type: "warning" });
  });

  it("shares one capability query among its callers", async () => {
    const calls = updateHost({});
    const [first, second] = await Promise.all([loadDesktopUpdateCapability(), loadDesktopUpdateCapability()]);
    expect(first).toEqual(SUPPORTED);
    expect(second).toBe(first);
    expect(calls.length).toBe(1);
    expect(state.desktopUpdateStatus).toBe("idle");
  });

  it("reports a failed check as a warning and keeps its text in the card", async () => {
    updateHost({
      desktop_check_for_update: () => {
        throw new Error("update endpoint unreachable");
      },
    });
    show("settings");
    await loadDesktopUpdateCapability();
    await checkForDesktopUpdate();
    expect(state.desktopUpdateStatus).toBe("error");
    expect(state.notice).toMatchObject({ text: "update endpoint unreachable", type: "warning" });
    expect(texts(".update-card .update-error")).toEqual(["update endpoint unreachable"]);
  });
});

describe("installing the offered update", () => {
  function offer(): void {
    Object.assign(state, {
      desktopUpdateCapability: SUPPORTED,
      desktopUpdateStatus: "available",
      pendingDesktopUpdate: { version: "0.2.0", currentVersion: "0.1.7" },
    });
  }

  it("changes nothing when the user declines", async () => {
    const calls = updateHost({ desktop_install_update: () => null });
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    offer();
    show("settings");
    button().click();
    await Promise.resolve();
    expect(confirm).toHaveBeenCalledWith("下载并安装 0.2.0？应用将重启。");
    expect(calls).toEqual([]);
    expect(state.desktopUpdateStatus).toBe("available");
    expect(state.pendingDesktopUpdate).toMatchObject({ version: "0.2.0" });
  });

  it.each([
    ["false: nothing was installed", false, "latest", "当前已是最新版本。"],
    ["anything else: installed", null, "restarting", "安装完成，应用即将重启…"],
  ])("after confirming, a result of %s", async (_name, result, status, notice) => {
    const calls = updateHost({ desktop_install_update: () => result });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    offer();
    await installDesktopUpdate();
    expect(calls).toEqual([{ command: "desktop_install_update", args: { expectedVersion: "0.2.0" } }]);
    expect(state.desktopUpdateStatus).toBe(status);
    expect(state.notice?.text).toBe(notice);
  });
});
