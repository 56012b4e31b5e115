import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { loadShortcutOpensSearch } from "../../client/core/settings/shortcut-opens-search";
import { state } from "../../client/core/state";
import { searchOnWindowShown } from "../../client/ui/navigation";
import { control, installHost, item, key, page, show, startSignedIn, typeInto } from "./support/ui-app";

const TEAM = { id: "team-1", name: "运营组", role: "member" };
const SHORTCUT = { cause: "shortcut" };

function search(): HTMLInputElement {
  return control("#launcher-search") as HTMLInputElement;
}

// The launcher is on the page with its field taking the keys: focused, and
// whatever it holds selected so that the first key replaces it.
function expectSearchTakingKeys(query: string): void {
  expect(state.view).toBe("launcher");
  expect(document.activeElement).toBe(search());
  expect(search().value).toBe(query);
  expect([search().selectionStart, search().selectionEnd]).toEqual([0, query.length]);
}

beforeEach(() => {
  startSignedIn();
  installHost({ local_db_upsert_playbook: () => null });
  state.resources = [
    item("a", { title: "客户回复", body: "回复 {{客户}}", updatedAt: "2026-03-02T00:00:00Z" }),
    item("b", { title: "周报", body: "总结本周", updatedAt: "2026-03-01T00:00:00Z" }),
  ];
  Element.prototype.scrollIntoView = vi.fn();
});

afterEach(() => {
  delete window.lumenoHost;
});

describe("the window shown by its shortcut", () => {
  it.each([
    ["home", () => show("home"), { view: "home" }, "← 返回首页"],
    [
      "a Team's tab",
      () => {
        Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamTab: "members" });
        show("teams");
      },
      { view: "teams", activeTeamId: "team-1", teamTab: "members" },
      "← 返回团队",
    ],
    [
      "an item's page opened from home",
      () => {
        show("home");
        control('.resource-row[data-id="b"]').click();
      },
      { view: "detail", selectedId: "b", detailEntry: { view: "home" } },
      "← 返回内容详情",
    ],
  ])("opens the launcher over %s, and Esc returns there", (_, arrive, where, backLabel) => {
    arrive();
    searchOnWindowShown(SHORTCUT);
    expectSearchTakingKeys("");
    expect(control('[data-action="back-from-launcher"]').textContent).toBe(backLabel);
    key({ key: "Escape" });
    expect(state).toMatchObject(where);
  });

  it("leaves the editor with its typed draft, and the back button returns to it", () => {
    show("home");
    control('[data-action="open-create"]').click();
    typeInto(control("#create-body") as HTMLTextAreaElement, "# 半成品\n写到一半");
    searchOnWindowShown(SHORTCUT);
    expectSearchTakingKeys("");
    expect(control('[data-action="back-from-launcher"]').textContent).toBe("← 返回");
    control('[data-action="back-from-launcher"]').click();
    expect(state).toMatchObject({ view: "create", createEntry: { view: "home" } });
    expect((control("#create-body") as HTMLTextAreaElement).value).toBe("# 半成品\n写到一半");
  });

  it("only focuses the launcher already shown, selecting the last query, and keeps its way back", () => {
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamTab: "audit" });
    show("teams");
    key({ key: "k", ctrlKey: true });
    typeInto(search(), "回复");
    search().blur();
    searchOnWindowShown(SHORTCUT);
    expectSearchTakingKeys("回复");
    expect(state.launcherEntry).toEqual({ view: "teams", activeTeamId: "team-1", teamTab: "audit" });
  });

  it.each([
    ["another cause", { cause: "tray" }],
    ["a cause in other case", { cause: "Shortcut" }],
    ["no cause", {}],
    ["a bare text", "shortcut"],
    ["nothing", null],
  ])("leaves the page as it is for %s", (_, payload) => {
    show("home");
    const before = page().innerHTML;
    searchOnWindowShown(payload);
    expect(state.view).toBe("home");
    expect(page().innerHTML).toBe(before);
  });

  it.each(["loading", "auth", "onboarding", "bind-account"] as const)("keeps the %s view", (view) => {
    show(view);
    searchOnWindowShown(SHORTCUT);
    expect(state.view).toBe(view);
  });

  it("keeps any view while nobody is signed in", () => {
    state.user = null;
    show("home");
    searchOnWindowShown(SHORTCUT);
    expect(state.view).toBe("home");
  });
});

describe("the setting", () => {
  it("is on by default, and switched off in settings keeps the page's view on this machine", () => {
    show("settings");
    const toggle = control("#shortcut-opens-search") as HTMLInputElement;
    expect(toggle.checked).toBe(true);
    expect(page().querySelector("#shortcut-opens-search-title")!.textContent).toBe("快捷键打开快捷搜索");
    toggle.click();
    expect(state.shortcutOpensSearch).toBe(false);
    expect(localStorage.getItem("lumeno.desktop.shortcut-opens-search.v1")).toBe("off");

    searchOnWindowShown(SHORTCUT);
    expect(state.view).toBe("settings");

    // A later start reads it back; on again, the stored mark is gone.
    state.shortcutOpensSearch = true;
    loadShortcutOpensSearch();
    expect(state.shortcutOpensSearch).toBe(false);
    show("settings");
    (control("#shortcut-opens-search") as HTMLInputElement).click();
    expect(localStorage.getItem("lumeno.desktop.shortcut-opens-search.v1")).toBeNull();
    searchOnWindowShown(SHORTCUT);
    expect(state.view).toBe("launcher");
  });

  it("does not hold back `lumeno --launcher`, which always asks for the launcher", () => {
    state.shortcutOpensSearch = false;
    show("home");
    searchOnWindowShown({ cause: "launcher" });
    expectSearchTakingKeys("");
  });
});
