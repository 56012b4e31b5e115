import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { setNotice } from "../../client/core/notices";
import { render } from "./support/render";
import { taskEnded } from "./support/task";
import { state, type View } from "../../client/core/state";
import { control, item, page, show, startSignedIn, texts, typeInto } from "./support/ui-app";

beforeEach(() => {
  startSignedIn();
});

afterEach(() => {
  vi.useRealTimers();
  desktopI18n.setLocale("zh-CN");
});

describe("render pass", () => {
  it("builds the banner with the navigation beside the main landmark, whose view comes before the notice strip", () => {
    state.notice = { id: 1, text: "已保存", type: "success" };
    show("home");
    const children = [...page().children].map((element) => `${element.tagName} ${element.className}`);
    expect(children).toEqual(["HEADER topbar", "MAIN page"]);
    expect(page().querySelector("main nav, main header")).toBeNull();
    const pageParts = [...page().querySelector(".page")!.children].map((element) => element.className);
    expect(pageParts).toEqual(["home-page", "notice-area"]);
    expect(texts(".notice-area .toast-notice.success .notice-text")).toEqual(["已保存"]);
  });

  it("shows the loading line", () => {
    expect(show("loading").querySelector(".page .loading-state")!.textContent).toBe("正在检查本机登录状态和同步游标…");
  });

  it("escapes hostile item titles, notices and account addresses everywhere they are drawn", () => {
    const hostile = `<img src=x onerror="window.hacked=1">`;
    state.user = { id: "u1", email: hostile, account_state: "registered" };
    state.resources = [item("a", { title: hostile, description: hostile, body: hostile })];
    state.notice = { id: 1, text: hostile, type: "error" };
    for (const view of ["home", "launcher"] as View[]) {
      show(view);
      expect(page().querySelector("img[src=x]")).toBeNull();
      expect(page().textContent).toContain(hostile);
    }
    state.selectedId = "a";
    show("detail");
    expect(page().querySelector("img[src=x]")).toBeNull();
    expect(control("#detail-title").textContent).toBe(hostile);
  });

  it("falls back to the home view, in the same pass, when the detail item is gone", () => {
    state.selectedId = "deleted";
    state.detailEntry = { view: "templates", selectedTemplateId: null };
    show("detail");
    expect(state.view).toBe("home");
    expect(state.detailEntry).toBeNull();
    expect(page().querySelector(".home-page")).not.toBeNull();
    expect(control(".topbar-nav-button.active").dataset.view).toBe("home");
  });

  it("leaves user content untranslated in English while translating the fixed texts around it", () => {
    desktopI18n.setLocale("en-US");
    state.resources = [item("a", { title: "最近使用", description: "暂无说明" })];
    show("home");
    expect(control("#home-recent-title").textContent).toBe("Recently used");
    expect(control(".resource-row .resource-title").textContent).toBe("最近使用");
    expect(control(".resource-row .resource-sub").textContent).toBe("暂无说明");
  });

  it("draws a notice with its type and close button, and the close button clears it", () => {
    state.notice = { id: 3, text: "服务端说：<b>不行</b>", type: "warning" };
    show("home");
    const notice = control(".notice.warning");
    expect(notice.querySelector(".notice-text")!.textContent).toBe("服务端说：<b>不行</b>");
    control('[data-action="dismiss-notice"]').click();
    expect(state.notice).toBeNull();
    expect(page().querySelector(".notice")).toBeNull();
  });
});

describe("top bar", () => {
  it("shows a static brand and no navigation or account menu to nobody, and during onboarding", () => {
    state.user = null;
    show("auth");
    expect(page().querySelector("div.brand:not([aria-label])")).not.toBeNull();
    expect(page().querySelector("nav")).toBeNull();
    expect(page().querySelector(".topbar-spacer[aria-hidden=true]")).not.toBeNull();
    expect(page().querySelector(".account-menu")).toBeNull();

    startSignedIn();
    show("onboarding");
    expect(page().querySelector("div.brand")).not.toBeNull();
    expect(page().querySelector("nav")).toBeNull();
    expect(page().querySelector(".account-menu")).not.toBeNull();
  });

  it("links the brand home and lists the five tabs in order", () => {
    show("home");
    expect(control("button.brand").dataset.view).toBe("home");
    const brand = control("button.brand").cloneNode(true) as HTMLElement;
    for (const hidden of brand.querySelectorAll("[aria-hidden=true]")) hidden.remove();
    expect(brand.getAttribute("aria-label")).toBeNull();
    expect(brand.textContent!.replace(/\s+/g, " ").trim()).toBe("Lumeno 保存、同步并随处调用 首页");
    expect(control(".brand-mark").textContent).toBe("L");
    expect(texts("nav[aria-label=主导航] .topbar-nav-button")).toEqual(["首页", "快捷搜索", "模板中心", "团队", "帮助"]);
  });

  const teamItem = item("t", { workspace_id: "team-1", source: "team" });
  const cases: [string, View, Partial<typeof state>, string | null][] = [
    ["the current view", "templates", {}, "templates"],
    ["a view without a tab", "settings", {}, null],
    ["the detail view's entry", "detail", { selectedId: "a", detailEntry: { view: "launcher", query: "", selectedId: "a", activeTeamId: "", teamTab: "content" } }, "launcher"],
    ["home for a personal item without entry", "detail", { selectedId: "a", detailEntry: null }, "home"],
    ["Teams for a Team item without entry", "detail", { selectedId: "t", teamResources: [teamItem], activeTeamId: "team-1" }, "teams"],
    ["the create view's entry", "create", { createEntry: { view: "templates", selectedTemplateId: null } }, "templates"],
    ["home for the create view without entry", "create", { createEntry: null }, "home"],
  ];
  it.each(cases)("activates %s", (_, view, fields, active) => {
    state.resources = [item("a")];
    Object.assign(state, fields);
    show(view);
    const current = [...page().querySelectorAll<HTMLElement>(".topbar-nav-button.active")];
    expect(current.map((button) => button.dataset.view)).toEqual(active ? [active] : []);
    if (active) expect(current[0]!.getAttribute("aria-current")).toBe("page");
  });

  it.each([
    ["guest", "仅当前设备", "游客工作区", ["绑定账号以同步和使用 Team", "设置", "帮助", "退出登录"]],
    ["pending", "仅当前设备", "p@example.com", ["去验证邮箱", "设置", "帮助", "退出登录"]],
    ["registered", "已同步", "p@example.com", ["设置", "帮助", "退出登录"]],
  ])("shows a %s account's menu, sync label and lock", (accountState, label, address, links) => {
    state.user = { id: "u1", email: accountState === "guest" ? "" : "p@example.com", account_state: accountState };
    show("home");
    expect(texts(".account-menu summary .sync-label")).toEqual([label]);
    expect(control(".account-email").title).toBe(address);
    expect(texts(".account-address")).toEqual([address]);
    expect(texts(".account-popover .account-link")).toEqual(links);
    expect(page().querySelectorAll(".account-popover .save-status").length).toBe(1);
    const locked = page().querySelector(".topbar-nav-button.teams .lock-glyph[aria-hidden=true]");
    expect(locked !== null).toBe(accountState !== "registered");
  });

  it.each([
    ["synced", "已同步", "synced"],
    ["syncing", "正在加载…", "syncing"],
    ["offline", "离线队列", "offline"],
    ["signed_out", "离线队列", "offline"],
  ] as const)("draws the sync state %s", (syncState, label, stateClass) => {
    state.syncState = syncState;
    show("home");
    expect(control("summary .save-status").className).toBe(`save-status ${stateClass}`);
    expect(control("summary .sync-label").textContent).toBe(label);
  });

  it("closes an open account menu on a click outside it and on any render", () => {
    show("home");
    const menu = control("details.account-menu") as HTMLDetailsElement;
    menu.open = true;
    control(".account-popover").click();
    expect(menu.open).toBe(true);
    control("#home-title").click();
    expect(menu.open).toBe(false);

    (control("details.account-menu") as HTMLDetailsElement).open = true;
    state.syncState = "syncing";
    render();
    expect((control("details.account-menu") as HTMLDetailsElement).open).toBe(false);
  });
});

describe("what the user has on the page survives a render they did not cause", () => {
  it("keeps typed variable values, the focused field and its caret while a notice comes and expires", () => {
    vi.useFakeTimers();
    state.resources = [item("a", { body: "给 {{客户}} 写 {{主题}}" })];
    state.selectedId = "a";
    show("detail");
    const field = control("#use-field-0") as HTMLTextAreaElement;
    typeInto(field, "张三");
    field.focus();
    field.setSelectionRange(1, 1);
    setNotice("同步完成", "success");
    vi.advanceTimersByTime(4200);
    const again = control("#use-field-0") as HTMLTextAreaElement;
    expect(again).not.toBe(field);
    expect(again.value).toBe("张三");
    expect(document.activeElement).toBe(again);
    expect([again.selectionStart, again.selectionEnd]).toEqual([1, 1]);
    expect((control("#use-field-1") as HTMLTextAreaElement).value).toBe("");
  });

  it("starts an empty form for another item", () => {
    state.resources = [item("a", { body: "{{客户}}" }), item("b", { body: "{{客户}}" })];
    state.selectedId = "a";
    show("detail");
    typeInto(control("#use-field-0") as HTMLTextAreaElement, "张三");
    state.selectedId = "b";
    render();
    expect((control("#use-field-0") as HTMLTextAreaElement).value).toBe("");
  });

  // Controls without an id are found again by what they do and for which
  // item; of two alike (a favourite is drawn in both lists), the same one.
  it.each([
    ["a control for an item", () => control('[data-action="select-resource"][data-id="b"]')],
    ["a control for no item", () => control('[data-action="hide-home-quick-use"]')],
    ["the second of two alike", () => page().querySelectorAll<HTMLElement>('[data-action="select-resource"][data-id="a"]')[1]!],
  ])("keeps the focus on %s, which has no id, over a render", async (_case, find) => {
    state.resources = [item("a", { favorite: true }), item("b")];
    show("home");
    const focused = find();
    focused.focus();
    setNotice("同步完成", "success");
    await taskEnded();
    const again = find();
    expect(again).not.toBe(focused);
    expect(document.activeElement).toBe(again);
  });

  it("keeps the create view's opened metadata editor open", () => {
    show("create");
    (control("#create-metadata-editor") as HTMLDetailsElement).open = true;
    render();
    expect((control("#create-metadata-editor") as HTMLDetailsElement).open).toBe(true);
  });
});
