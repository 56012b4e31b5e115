import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import type { Resource } from "../../client/core/library/resource-record";
import { formatDate, kindLabel, kindShortLabel, resourceIcon, sourceLabel } from "../../client/core/library/resource-labels";
import { recordInsertedResource, recordResourceUse } from "../../client/core/library/resource-use";
import {
  currentWorkspaceResources,
  filteredResources,
  personalResources,
  prepareSearch,
} from "../../client/core/library/resource-selection";
import { loadLocalResources, seedSamples } from "../../client/core/library/resources";
import { SAMPLE_RESOURCES } from "../../client/core/library/samples";
import { state } from "../../client/core/state";
import { readTemplateCache, templateResource } from "../../client/core/library/template-catalog";
import { resetState } from "./support/state";

function item(id: string, fields: Partial<Resource> = {}): Resource {
  return { id, title: id, body: "", ...fields };
}

// A host that answers the item commands from one in-memory list.
function installHost(stored: unknown[] | string) {
  const upserts: Resource[] = [];
  window.lumenoHost = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      if (command === "local_db_list_playbooks") return typeof stored === "string" ? stored : JSON.stringify(stored);
      if (command === "local_db_upsert_playbook") {
        upserts.push(JSON.parse(args!.playbookJson as string) as Resource);
        return null;
      }
      throw new Error(`Command ${command} not found`);
    }),
    listen: () => () => {},
  };
  return upserts;
}

beforeEach(() => {
  resetState();
  localStorage.clear();
});

afterEach(() => {
  delete window.lumenoHost;
});

describe("personal items from the local cache", () => {
  it("keeps usable items only, drops retired samples and copies the service dates for the views", async () => {
    installHost([
      { id: "a", title: "A", body: "x", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-02T00:00:00Z" },
      { id: "b", title: "B", body: "y", updatedAt: "2026-03-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
      { id: "no-body", title: "C" },
      "not a record",
      { id: "sample-pr-review", title: "旧示例", body: "z" },
    ]);
    state.resources = [SAMPLE_RESOURCES[0]!];
    await loadLocalResources();
    expect(state.resources.map((r) => [r.id, r.createdAt, r.updatedAt])).toEqual([
      ["a", "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"],
      ["b", undefined, "2026-03-01T00:00:00Z"],
    ]);
  });

  it("reads an empty answer or a value that is not a list as no items, and passes a parse failure on", async () => {
    installHost("");
    await loadLocalResources();
    expect(state.resources).toEqual([]);
    installHost('{"id":"a"}');
    await loadLocalResources();
    expect(state.resources).toEqual([]);
    installHost("[{");
    await expect(loadLocalResources()).rejects.toThrow(SyntaxError);
  });

  it("seeds the samples in front, replaces stale copies, and never stores them", async () => {
    const upserts = installHost([]);
    state.resources = [item("mine", { workspace_id: "ws", version: 1, updated_at: "t" }), item("sample-prompt-review", { title: "改过" })];
    seedSamples();
    expect(state.resources.map((r) => [r.id, r.title])).toEqual([
      ["sample-prompt-optimizer", "提示词优化器"],
      ["mine", "mine"],
      ["sample-prompt-review", "提示内容结构检查"],
    ]);
    await Promise.resolve();
    expect(upserts.map((r) => r.id)).toEqual(["mine"]);
  });
});

describe("which items are where, order and search", () => {
  it("counts samples, items without a workspace and both personal ids as personal", () => {
    state.personalWorkspaceId = "ws-personal";
    state.resources = [
      item("sample", { sample: true, workspace_id: "other" }),
      item("loose"),
      item("real", { workspace_id: "ws-personal" }),
      item("temporary", { workspace_id: "personal" }),
      item("team", { workspace_id: "ws-team" }),
    ];
    expect(personalResources().map((r) => r.id)).toEqual(["sample", "loose", "real", "temporary"]);
    state.activeTeamId = "ws-team";
    state.teamResources = [item("team-item", { source: "team" })];
    expect(currentWorkspaceResources().map((r) => r.id)).toEqual(["team-item"]);
  });

  it("sorts by last use, else last update, newest first; items without a time keep their order at the end", () => {
    state.resources = [
      item("none-1"),
      item("old", { updatedAt: "2026-01-01T00:00:00Z" }),
      item("bad", { updatedAt: "not a date" }),
      item("used", { updatedAt: "2025-01-01T00:00:00Z", lastUsedAt: "2026-05-01T00:00:00Z" }),
      item("new", { updatedAt: "2026-04-01T00:00:00Z" }),
      item("none-2"),
    ];
    expect(filteredResources().map((r) => r.id)).toEqual(["used", "new", "old", "none-1", "bad", "none-2"]);
  });

  it("finds a lower-case tag with an upper-case search, and searches title, description and body", () => {
    state.resources = [
      item("tagged", { tags: ["review", "api"] }),
      item("described", { description: "A Review checklist" }),
      item("bodied", { body: "please REVIEW" }),
      item("other", { title: "周报" }),
    ];
    state.query = "  REVIEW ";
    expect(filteredResources().map((r) => r.id)).toEqual(["tagged", "described", "bodied"]);
    state.query = "周";
    expect(filteredResources().map((r) => r.id)).toEqual(["other"]);
  });
  it("narrows and widens a query as it is typed, and searches afresh once the items or the workspace change", () => {
    state.resources = [item("a", { title: "release note" }), item("b", { title: "release plan" }), item("c", { title: "周报" })];
    const search = (query: string) => {
      state.query = query;
      return filteredResources().map((r) => r.id);
    };
    expect(["rel", "release no", "release", "", "note"].map(search)).toEqual([["a", "b"], ["a"], ["a", "b"], ["a", "b", "c"], ["a"]]);
    // An edit replaces the item; the same query then finds the new text.
    state.resources = state.resources.map((r) => (r.id === "c" ? { ...r, title: "release note 周报" } : r));
    expect(search("note")).toEqual(["a", "c"]);
    state.activeTeamId = "ws-team";
    state.teamResources = [item("t", { title: "team note", source: "team" })];
    expect(search("note")).toEqual(["t"]);
  });
  it("prepares the items for search in slices before the first keystroke, and stops once the items change", () => {
    vi.useFakeTimers();
    try {
      const lowered = vi.spyOn(String.prototype, "toLowerCase");
      const many = (prefix: string) => Array.from({ length: 1200 }, (_, n) => item(`${prefix}${n}`, { title: `Note ${n}` }));
      state.resources = many("a");
      prepareSearch();
      expect(lowered).not.toHaveBeenCalled();
      vi.advanceTimersToNextTimer();
      // Title, tags and description of each item: not yet all of them.
      expect(lowered.mock.calls.length).toBeLessThan(3 * 1200);
      vi.runAllTimers();
      lowered.mockClear();
      state.query = "note 59";
      // The whole word first, then the words that start with it.
      expect(filteredResources().map((r) => r.id).slice(0, 11)).toEqual(["a59", ...Array.from({ length: 10 }, (_, n) => `a${590 + n}`)]);
      expect(lowered).toHaveBeenCalledTimes(2); // the query's two words only

      state.resources = many("b");
      prepareSearch();
      vi.advanceTimersToNextTimer();
      state.resources = [item("c", { title: "Note" })];
      lowered.mockClear();
      vi.runAllTimers();
      expect(lowered).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });
});

describe("recording a use", () => {
  it("writes only the used personal item back to the cache", async () => {
    const upserts = installHost([]);
    state.resources = [item("a", { workspace_id: "ws", version: 1, updated_at: "t" }), item("b")];
    recordResourceUse("a", false);
    await Promise.resolve();
    expect(state.resources[0]!.lastUsedAt).toMatch(/^\d{4}-\d{2}-\d{2}T/);
    expect(state.resources[1]!.lastUsedAt).toBeUndefined();
    expect(upserts.map((r) => [r.id, typeof r.lastUsedAt])).toEqual([["a", "string"]]);
  });

  it("changes a Team item in memory only, and records the pending insertion", async () => {
    const upserts = installHost([]);
    state.teamResources = [item("t")];
    state.pendingInsertResource = { id: "t", team: true };
    recordInsertedResource();
    await Promise.resolve();
    expect(state.teamResources[0]!.lastUsedAt).toBeDefined();
    expect(upserts).toEqual([]);
  });
});

describe("template catalog", () => {
  const entry = {
    id: "weekly",
    slug: "weekly-report",
    updated_at: "2026-02-01T00:00:00Z",
    published: {
      version: 3,
      kind: "content_skill",
      title: "",
      description: "写周报",
      body: "本周 {{事项}}",
      tags: ["写作", 7],
      language: "zh-CN",
      source: { repository: "lumeno/templates", commit_sha: "abc123" },
    },
  };

  it("maps an entry to a catalog item, with the slug as title and empty source fields", () => {
    expect(templateResource(entry, "2026-09-01T00:00:00Z")).toEqual({
      id: "server-template-weekly-v3",
      templateId: "weekly",
      templateVersion: 3,
      kind: "content_skill",
      title: "weekly-report",
      description: "写周报",
      body: "本周 {{事项}}",
      tags: ["写作"],
      source: "server",
      sourceRepository: "lumeno/templates",
      sourceUrl: "",
      sourceCommitSHA: "abc123",
      sourceLicense: "",
      language: "zh-CN",
      updatedAt: "2026-02-01T00:00:00Z",
    });
  });

  it.each([
    ["no published version", { ...entry, published: undefined }],
    ["a published body that is not text", { ...entry, published: { ...entry.published, body: 1 } }],
    ["no id", { ...entry, id: undefined }],
    ["neither a published title nor a slug", { ...entry, slug: undefined }],
  ])("drops an entry with %s", (_case, broken) => {
    expect(templateResource(broken)).toBeNull();
  });

  it("takes the loading time when the entry has no update time", () => {
    expect(templateResource({ ...entry, updated_at: undefined }, "2026-09-01T00:00:00Z")?.updatedAt).toBe(
      "2026-09-01T00:00:00Z",
    );
  });

  it("reads the usable items of the stored cache, and an empty list for anything else", () => {
    const usable = templateResource(entry)!;
    localStorage.setItem("lumeno.desktop.template-cache.v1", JSON.stringify([usable, { ...usable, source: "personal" }, 1]));
    expect(readTemplateCache()).toEqual([usable]);
    localStorage.setItem("lumeno.desktop.template-cache.v1", '{"items":[]}');
    expect(readTemplateCache()).toEqual([]);
    localStorage.setItem("lumeno.desktop.template-cache.v1", "[");
    expect(readTemplateCache()).toEqual([]);
  });
});

describe("labels", () => {
  const systemLocale = desktopI18n.locale;
  beforeEach(() => {
    desktopI18n.setLocale("zh-CN");
  });
  afterEach(() => {
    desktopI18n.setLocale(systemLocale);
  });

  it("names kinds from the catalogue and sources by the item's origin", () => {
    state.teams = [{ id: "ws-team", name: "团队", role: "", member_count: 0, delete_after: "" }];
    expect([kindShortLabel("content_skill"), kindShortLabel("anything")]).toEqual(["工作方法", "普通指令"]);
    expect(kindLabel("prompt")).toBe("普通指令 · 一次具体任务的提示内容");
    expect(
      [
        { source: "server" as const },
        { workspace_id: "ws-team" },
        { source: "team" as const },
        { sample: true },
        { workspace_id: "personal" },
      ].map(sourceLabel),
    ).toEqual(["服务端模板", "Team 已发布内容", "Team 已发布内容", "示例", "个人"]);
    expect([resourceIcon({ kind: "content_skill" }), resourceIcon({})]).toEqual(["W", "I"]);
  });

  it("shows an empty or unparsable date as just now", () => {
    expect([formatDate(""), formatDate("soon"), formatDate(undefined)]).toEqual(["刚刚", "刚刚", "刚刚"]);
    expect(formatDate("2026-03-05T12:00:00Z")).toMatch(/3.*5/);
  });
});
