// What a screen reader is told without asking: the notice, the sync state and
// the launcher's count, each through its own live region of the start
// document; the page that every render rebuilds is not live. And names that
// hold what their controls show.
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { state, type View } from "../../client/core/state";
import { render } from "./support/render";
import { control, item, page, show, startSignedIn, typeInto } from "./support/ui-app";

const spoken = (region: "notice" | "sync" | "results") => document.getElementById(`announce-${region}`)!;

// Counts the times a region is written to, equal text or not.
function writesTo(region: HTMLElement): () => number {
  let writes = 0;
  new MutationObserver((records) => (writes += records.length)).observe(region, { childList: true, characterData: true, subtree: true });
  return () => writes;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  startSignedIn();
  state.resources = [item("a", { title: "周报" }), item("b", { title: "周会纪要" }), item("c", { title: "发布公告" })];
});

afterEach(() => {
  desktopI18n.setLocale("zh-CN");
});

describe("the page", () => {
  it.each(["home", "launcher", "detail", "create", "templates", "teams", "help", "settings", "loading"] as View[])(
    "draws no live region of its own in the %s view",
    (view) => {
      state.selectedId = "a";
      state.notice = { id: 1, text: "已保存", type: "success" };
      show(view);
      expect(page().getAttribute("aria-live")).toBeNull();
      expect([...page().querySelectorAll("[aria-live], [role=status], [role=alert], [role=log]")].map((e) => e.className)).toEqual([]);
    },
  );
});

describe("the live regions", () => {
  it("speak a notice once when it appears, a newer one with the same text again, and nothing for renders between", async () => {
    const writes = writesTo(spoken("notice"));
    state.notice = { id: 101, text: "已复制", type: "success" };
    show("home");
    expect(spoken("notice").textContent).toBe("已复制");
    render();
    await flush();
    expect(writes()).toBe(1);
    state.notice = { id: 102, text: "已复制", type: "success" };
    render();
    await flush();
    expect(writes()).toBe(2);
    state.notice = null;
    render();
    await flush();
    expect(spoken("notice").textContent).toBe("");
  });

  it("speak the notice as the page shows it, in English", () => {
    desktopI18n.setLocale("en-US");
    state.notice = { id: 7, text: "已复制到剪贴板，可以回到目标应用粘贴。", type: "success" };
    show("home");
    expect(spoken("notice").textContent).toBe(control(".notice-text").textContent);
    expect(spoken("notice").textContent).not.toMatch(/\p{Script=Han}/u);
  });

  it("speak the state a sync ends in, not its passing 'syncing'", async () => {
    show("home");
    expect(spoken("sync").textContent).toBe("已同步");
    const writes = writesTo(spoken("sync"));
    state.syncState = "syncing";
    render();
    await flush();
    state.syncState = "synced";
    render();
    await flush();
    expect(writes()).toBe(0);
    state.syncState = "offline";
    render();
    await flush();
    expect(spoken("sync").textContent).toBe("离线队列");
  });

  it("speak the launcher's heading and count as the user types, and nothing once it is left", async () => {
    show("launcher");
    expect(spoken("results").textContent).toBe("最近使用 3 条");
    typeInto(control("#launcher-search") as HTMLInputElement, "周");
    expect(spoken("results").textContent).toBe("搜索结果 2 条");
    show("home");
    expect(spoken("results").textContent).toBe("");
  });
});

describe("names that hold what the control shows", () => {
  it("names the account menu by its sync state and account, with no name of its own", () => {
    show("home");
    const summary = control("details.account-menu > summary");
    expect(summary.getAttribute("aria-label")).toBeNull();
    const read = summary.cloneNode(true) as HTMLElement;
    for (const hidden of read.querySelectorAll("[aria-hidden=true]")) hidden.remove();
    expect(read.textContent!.replace(/\s+/g, " ").trim()).toBe("已同步 me@example.com");
  });

  const nameOf = (element: HTMLElement, attribute = "aria-labelledby") =>
    element.getAttribute(attribute)!.split(" ").map((id) => document.getElementById(id)!.textContent!.trim());

  it("labels the launcher's search by the view's heading, not by its placeholder alone", () => {
    show("launcher");
    const search = control("#launcher-search");
    expect(search.getAttribute("aria-label")).toBeNull();
    expect(nameOf(search)).toEqual(["搜索并使用你的内容"]);
  });

  it("names the shortcut capture button by its card and the shortcut it shows, and describes what pressing does and an error", () => {
    state.windowShortcutAvailable = true;
    state.windowShortcutLoading = false;
    state.windowShortcutDraft = "CmdOrCtrl+Alt+KeyL";
    show("settings");
    const capture = control("#window-shortcut-capture");
    expect(nameOf(capture)).toEqual(["全局快捷键", capture.textContent!.trim()]);
    expect(capture.textContent).toMatch(/Alt/);
    expect(nameOf(capture, "aria-describedby")).toEqual(["按下快捷键"]);
    state.windowShortcutError = "请按下包含修饰键的快捷键。";
    render();
    expect(nameOf(control("#window-shortcut-capture"), "aria-describedby")).toEqual(["按下快捷键", "请按下包含修饰键的快捷键。"]);
  });
});
