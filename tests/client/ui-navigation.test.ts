import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { state, type NavigationContext } from "../../client/core/state";
import { launcherParentContext, restoreNavigationContext, selectResource } from "../../client/core/navigation";
import { navigationBackLabel, withoutBackArrow } from "../../client/ui/navigation-context";
import { control, installHost, item, key, page, show, startSignedIn, typeInto } from "./support/ui-app";

const TEAM = { id: "team-1", name: "运营组", role: "member" };
const launcherContext = (fields: Partial<Extract<NavigationContext, { view: "launcher" }>> = {}): NavigationContext => ({
  view: "launcher",
  query: "",
  selectedId: null,
  activeTeamId: "",
  teamTab: "content",
  ...fields,
});

let clipboard: string[];

beforeEach(() => {
  vi.useFakeTimers();
  startSignedIn();
  installHost({ local_db_upsert_playbook: () => null });
  clipboard = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: vi.fn(async (text: string) => void clipboard.push(text)) },
  });
  state.resources = [
    item("a", { title: "客户回复", body: "回复 {{客户}}", updatedAt: "2026-03-02T00:00:00Z" }),
    item("b", { title: "周报", body: "总结本周", updatedAt: "2026-03-01T00:00:00Z" }),
  ];
  Element.prototype.scrollIntoView = vi.fn();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.lumenoHost;
});

describe("back labels and parent contexts", () => {
  it.each([
    [{ view: "home" }, "← 返回首页"],
    [launcherContext(), "← 返回快捷搜索"],
    [{ view: "templates", selectedTemplateId: null }, "← 返回模板目录"],
    [{ view: "teams", activeTeamId: "t", teamTab: "content" }, "← 返回团队"],
    [{ view: "settings" }, "← 返回首页"],
    [null, "← 返回首页"],
  ])("labels %j", (context, label) => {
    expect(navigationBackLabel(context as NavigationContext)).toBe(label);
  });

  it("cuts the arrow and the blanks after it", () => {
    expect(withoutBackArrow("← 返回团队")).toBe("返回团队");
    expect(withoutBackArrow("← Back to Team")).toBe("Back to Team");
  });

  it.each([
    ["a detail entered from a Team's launcher", { view: "detail", detailEntry: launcherContext({ activeTeamId: "t1", teamTab: "" }) }, { view: "teams", activeTeamId: "t1", teamTab: "content" }],
    ["a create view entered from the personal launcher", { view: "create", createEntry: launcherContext(), activeTeamId: "t9" }, { view: "home" }],
    ["an open Team", { view: "teams", activeTeamId: "t2", teamTab: "audit" }, { view: "teams", activeTeamId: "t2", teamTab: "audit" }],
    ["the personal workspace", { view: "templates" }, { view: "home" }],
  ])("returns the launcher to its parent from %s", (_, fields, expected) => {
    Object.assign(state, fields);
    expect(launcherParentContext()).toEqual(expected);
  });
});

describe("view switch", () => {
  it("opens the launcher over the open Team with an empty search, clears the notice and focuses the field", () => {
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamTab: "members", query: "old", selectedId: "a" });
    state.notice = { id: 1, text: "提示", type: "info" };
    show("teams");
    control('.topbar-nav-button[data-view="launcher"]').click();
    expect(state).toMatchObject({ view: "launcher", query: "", selectedId: null, notice: null, activeTeamId: "team-1" });
    expect(state.launcherEntry).toEqual({ view: "teams", activeTeamId: "team-1", teamTab: "members" });
    vi.runAllTimers();
    expect(document.activeElement?.id).toBe("launcher-search");
  });

  it("leaves the Team workspace for home and templates, and reloads the catalog on every visit", async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify({ items: [] })));
    vi.stubGlobal("fetch", fetch);
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamResources: [item("t", { source: "team" })] });
    show("launcher");
    control('.topbar-nav-button[data-view="templates"]').click();
    expect(state.activeTeamId).toBe("");
    expect(state.teamResources).toEqual([]);
    expect(fetch).toHaveBeenCalledWith("http://127.0.0.1:8080/api/v1/templates", expect.anything());
    await vi.runAllTimersAsync();
    control('.topbar-nav-button[data-view="home"]').click();
    control('.topbar-nav-button[data-view="templates"]').click();
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});

describe("window keys", () => {
  it("opens the launcher with Ctrl+K from any view, even while typing, and keeps the notice and the draft", () => {
    show("create");
    typeInto(control("#create-body") as HTMLTextAreaElement, "# 半成品\n写到一半");
    control("#create-body").focus();
    state.notice = { id: 9, text: "仍在", type: "info" };
    const event = key({ key: "K", ctrlKey: true, shiftKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(state.view).toBe("launcher");
    expect(state.notice?.text).toBe("仍在");
    expect(state.launcherEntry).toEqual({ view: "home" });
    control('[data-action="back-from-launcher"]').click();
    control('[data-action="open-create"]')?.click();
    expect((control("#create-body") as HTMLTextAreaElement).value).toBe("# 半成品\n写到一半");
  });

  it("returns with Esc from a launcher entered over a Team to that Team and tab", () => {
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamTab: "invitations" });
    show("teams");
    key({ key: "k", metaKey: true });
    expect(control('[data-action="back-from-launcher"]').textContent).toBe("← 返回团队");
    expect(page().querySelector(".keyboard-hints")!.textContent).toContain("返回团队");
    state.teamTab = "content";
    key({ key: "Escape" });
    expect(state).toMatchObject({ view: "teams", activeTeamId: "team-1", teamTab: "invitations" });
  });

  it("does nothing for Esc outside the launcher, nor for any key while nobody is signed in", () => {
    show("home");
    expect(key({ key: "Escape" }).defaultPrevented).toBe(false);
    expect(state.view).toBe("home");
    state.user = null;
    expect(key({ key: "k", ctrlKey: true }).defaultPrevented).toBe(false);
    expect(state.view).toBe("home");
  });

  it("brings back the query and the selection after an item opened from the launcher", () => {
    show("launcher");
    typeInto(control("#launcher-search") as HTMLInputElement, "回复");
    control('[data-action="open-detail"][data-id="a"]').click();
    expect(state.view).toBe("detail");
    expect(control('[data-action="back-from-detail"]').textContent).toBe("← 返回快捷搜索");
    control('[data-action="back-from-detail"]').click();
    expect((control("#launcher-search") as HTMLInputElement).value).toBe("回复");
    expect(control(".launcher-result.selected").dataset.id).toBe("a");
    expect(state.launcherEntry).toEqual({ view: "home" });
  });

  it("copies the selected row with Ctrl+C, from the search field too, unless text is selected", async () => {
    show("launcher");
    typeInto(control("#launcher-search") as HTMLInputElement, "周报");
    const search = control("#launcher-search") as HTMLInputElement;
    search.focus();
    search.setSelectionRange(0, 2);
    expect(key({ key: "c", ctrlKey: true }).defaultPrevented).toBe(false);
    search.setSelectionRange(2, 2);

    control('[data-action="select-resource"][data-id="b"]').click();
    const range = document.createRange();
    range.selectNodeContents(control(".template-body"));
    window.getSelection()!.removeAllRanges();
    window.getSelection()!.addRange(range);
    expect(key({ key: "c", ctrlKey: true }).defaultPrevented).toBe(false);
    window.getSelection()!.removeAllRanges();

    control("#launcher-search").focus();
    expect(key({ key: "C", ctrlKey: true }).defaultPrevented).toBe(true);
    await vi.runAllTimersAsync();
    expect(clipboard).toEqual(["总结本周"]);
  });

  it("leaves Ctrl+C to a focused field outside the launcher", () => {
    state.selectedId = "a";
    show("detail");
    control("#use-field-0").focus();
    expect(key({ key: "c", ctrlKey: true }).defaultPrevented).toBe(false);
  });

  it("goes from the search to the selected row with Tab", () => {
    show("launcher");
    control("#launcher-search").focus();
    key({ key: "ArrowDown" });
    expect(key({ key: "Tab" }).defaultPrevented).toBe(true);
    expect((document.activeElement as HTMLElement).dataset.id).toBe("b");
    expect(key({ key: "Tab", shiftKey: true }).defaultPrevented).toBe(false);
  });

  it("moves the selection with the arrow keys, stopping at the ends, and opens it with Enter", () => {
    state.resources.push(item("c", { updatedAt: "2026-02-01T00:00:00Z" }));
    show("launcher");
    control("#launcher-search").focus();
    const selected = () => page().querySelector<HTMLElement>(".launcher-result.selected")!.dataset.id;
    expect(key({ key: "ArrowDown" }).defaultPrevented).toBe(true);
    expect(selected()).toBe("b");
    key({ key: "ArrowDown" });
    key({ key: "ArrowDown" });
    expect(selected()).toBe("c");
    key({ key: "ArrowUp" });
    expect(selected()).toBe("b");
    // The row brought into view is the one drawn as selected.
    const scrolled = vi.mocked(Element.prototype.scrollIntoView).mock.contexts.at(-1) as HTMLElement;
    expect(scrolled.isConnected && scrolled.dataset.id).toBe("b");
    expect(document.activeElement?.id).toBe("launcher-search");
    key({ key: "Enter", isComposing: true });
    expect(state.view).toBe("launcher");
    key({ key: "Enter" });
    expect(state).toMatchObject({ view: "detail", selectedId: "b" });
  });

  it("leaves Enter to a focused button in the launcher", () => {
    show("launcher");
    control('[data-action="copy-resource"]').focus();
    expect(key({ key: "Enter" }).defaultPrevented).toBe(false);
    expect(state.view).toBe("launcher");
  });
});

describe("going back", () => {
  it("reopens a Team launcher context and reloads its items when the loaded ones belong elsewhere", async () => {
    const requests: string[] = [];
    vi.stubGlobal("fetch", vi.fn(async (url: string) => {
      requests.push(new URL(url).pathname);
      return new Response(JSON.stringify({ items: [] }));
    }));
    Object.assign(state, { teams: [TEAM], teamResources: [item("x", { workspace_id: "other", source: "team" })] });
    restoreNavigationContext(launcherContext({ activeTeamId: "team-1", teamTab: "audit", query: "周", selectedId: "x" }));
    expect(state).toMatchObject({ view: "launcher", activeTeamId: "team-1", teamTab: "audit", query: "周", selectedId: "x" });
    expect(state.launcherEntry).toEqual({ view: "teams", activeTeamId: "team-1", teamTab: "audit" });
    await vi.runAllTimersAsync();
    expect(requests).toContain("/api/v1/teams/team-1/members");
  });

  it("keeps the open Team when the Team of a context is no longer listed", () => {
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamTab: "members", selectedId: "a" });
    restoreNavigationContext({ view: "teams", activeTeamId: "gone", teamTab: "bogus" });
    expect(state).toMatchObject({ view: "teams", activeTeamId: "team-1", teamTab: "members", selectedId: null });
  });

  it("treats a context outside the navigation views as home", () => {
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", notice: { id: 1, text: "x", type: "info" } });
    restoreNavigationContext({ view: "settings" } as unknown as NavigationContext);
    expect(state).toMatchObject({ view: "home", activeTeamId: "", notice: null });
  });
});

describe("selecting and opening items", () => {
  it("opens an item from home, only selects it in the launcher, and ignores an unknown id", () => {
    show("home");
    control('.resource-row[data-id="b"]').click();
    expect(state).toMatchObject({ view: "detail", selectedId: "b", detailEntry: { view: "home" } });
    show("launcher");
    control('.launcher-result[data-id="a"]').click();
    expect(state).toMatchObject({ view: "launcher", selectedId: "a" });
    const before = page().innerHTML;
    selectResource("missing");
    expect(page().innerHTML).toBe(before);
    expect(state.selectedId).toBe("a");
  });

  it("opens the samples in the launcher with the optimizer selected and the way back home", () => {
    state.resources = [];
    show("home");
    control('[data-action="view-samples"]').click();
    expect(state.view).toBe("launcher");
    expect(control(".launcher-result.selected .resource-title").textContent).toBe("提示词优化器");
    expect(control('[data-action="back-from-launcher"]').textContent).toBe("← 返回首页");
    expect(state.notice?.text).toBe("已打开示例：提示词优化器。你可以先查看结构，再填写变量或复制。");
    expect(localStorage.getItem("lumeno.desktop.onboarding.v1")).toBe("done");
  });
});
