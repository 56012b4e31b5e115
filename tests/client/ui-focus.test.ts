// Where the focus is after each step a keyboard user takes: on the control
// they used (or what replaced it), or, where they arrived somewhere new, on
// that view's field or heading — never back at the top of the page.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { state } from "../../client/core/state";
import { control, installHost, item, key, show, startSignedIn, typeInto } from "./support/ui-app";

const focused = () => document.activeElement as HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  startSignedIn();
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: vi.fn(async () => {}) } });
  installHost({ local_db_upsert_playbook: () => null, local_db_remember_values: () => null });
  state.resources = [
    item("a", { title: "客户回复", body: "给{{客户}}回复", updatedAt: "2026-03-03T00:00:00Z" }),
    item("b", { title: "周报", body: "本周总结", updatedAt: "2026-03-02T00:00:00Z" }),
  ];
});

function openTeam(): void {
  state.teams = [{ id: "t1", name: "运营组", role: "owner", member_count: 3, delete_after: "" }];
  state.activeTeamId = "t1";
  show("teams");
}

afterEach(() => {
  vi.useRealTimers();
});

describe("arriving in a view", () => {
  it.each([
    ["a top-bar tab", "home", () => control('.topbar [data-view="templates"]'), "#templates-title"],
    ["the brand", "settings", () => control(".topbar .brand"), "#home-title"],
    ["an item with variables, opened from the list", "home", () => control('[data-action="select-resource"][data-id="a"]'), "#use-field-0"],
    ["an item without variables", "home", () => control('[data-action="select-resource"][data-id="b"]'), "#detail-title"],
    ["the composer", "home", () => control('[data-action="open-create"]'), "#create-body"],
  ] as const)("through %s lands on the view's field or heading", async (_case, from, find, landing) => {
    show(from);
    const used = find();
    used.focus();
    used.click();
    await vi.runAllTimersAsync();
    expect(focused()).toBe(control(landing));
  });

  it("from the launcher with Enter lands on the item's first field", async () => {
    show("launcher");
    control("#launcher-search").focus();
    key({ key: "Enter" });
    await vi.runAllTimersAsync();
    expect(state.view).toBe("detail");
    expect(focused()).toBe(control("#use-field-0"));
  });

  it("lands on a Team composer's first field when it opens", async () => {
    openTeam();
    control('[data-action="open-team-composer"]').click();
    await vi.runAllTimersAsync();
    expect(focused()).toBe(control("#team-content-title"));
  });
});

describe("staying in a view", () => {
  it("keeps the focus on 填写并复制 after the copy", async () => {
    state.selectedId = "a";
    show("detail");
    typeInto(control("#use-field-0") as HTMLTextAreaElement, "张三");
    control("#use-submit").focus();
    control("#use-submit").click();
    await vi.runAllTimersAsync();
    expect(focused()).toBe(control("#use-submit"));
  });

  it("keeps the focus on the tab of the view it shows when chosen again", async () => {
    show("templates");
    const tab = () => control('.topbar [data-view="templates"]');
    tab().focus();
    tab().click();
    await vi.runAllTimersAsync();
    expect(focused()).toBe(tab());
  });

  it("keeps the focus on a Team tab after choosing it", async () => {
    openTeam();
    const tab = () => control('[data-action="set-team-tab"][data-tab="members"]');
    tab().focus();
    tab().click();
    await vi.runAllTimersAsync();
    expect(state.teamTab).toBe("members");
    expect(focused()).toBe(tab());
  });
});

describe("Esc", () => {
  it("returns from an item opened in the launcher, and from the composer, as their back buttons do", () => {
    show("launcher");
    control("#launcher-search").focus();
    key({ key: "Enter" });
    expect(state.view).toBe("detail");
    expect(key({ key: "Escape" }).defaultPrevented).toBe(true);
    expect(state.view).toBe("launcher");

    show("home");
    control('[data-action="open-create"]').click();
    expect(state.view).toBe("create");
    key({ key: "Escape" });
    expect(state.view).toBe("home");
  });

  it("closes the account menu first, back on its button", () => {
    state.selectedId = "b";
    show("detail");
    const menu = control("details.account-menu") as HTMLDetailsElement;
    menu.open = true;
    menu.querySelector<HTMLElement>("button")!.focus();
    key({ key: "Escape" });
    expect(menu.open).toBe(false);
    expect(focused()).toBe(menu.querySelector("summary"));
    expect(state.view).toBe("detail");
  });
});

describe("the Team tabs", () => {
  it("are one Tab stop whose arrow keys, Home and End choose a tab and take the focus along", () => {
    openTeam();
    const tabs = () => [...document.querySelectorAll<HTMLElement>('.team-tabs [role="tab"]')];
    expect(tabs().map((tab) => tab.tabIndex)).toEqual([0, -1, -1, -1, -1]);
    expect(control("#team-panel").getAttribute("aria-labelledby")).toBe("team-tab-content");
    tabs()[0]!.focus();
    const steps: [string, string][] = [
      ["ArrowRight", "members"],
      ["End", "audit"],
      ["ArrowRight", "content"],
      ["ArrowLeft", "audit"],
      ["Home", "content"],
    ];
    for (const [pressed, tab] of steps) {
      key({ key: pressed });
      expect([state.teamTab, focused().id]).toEqual([tab, `team-tab-${tab}`]);
      expect(focused().getAttribute("aria-selected")).toBe("true");
    }
  });
});
