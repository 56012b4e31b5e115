// Favourite, delete (with its undo window) and duplicate on the items of the
// user's own library, against a scripted host that keeps an outbox.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { writeCreateDraft } from "../../client/core/library/create-draft-storage";
import { DELETE_UNDO_MS, type OutboxRecord } from "../../client/core/sync/outbox";
import { state } from "../../client/core/state";
import { control, installHost, item, page, show, startSignedIn, texts, typeInto } from "./support/ui-app";

let outbox: OutboxRecord[];
let cached: Map<string, Record<string, unknown>>;
let calls: ReturnType<typeof installHost>;

function enqueued(args: Record<string, unknown>): OutboxRecord {
  return {
    id: String(args.id),
    operationId: String(args.id),
    workspaceId: String(args.workspaceId),
    entity: String(args.entity),
    type: String(args.type ?? "upsert"),
    entityId: String(args.entityId),
    payload: JSON.parse(String(args.payloadJson)),
    baseVersion: Number(args.baseVersion),
    requestHash: String(args.requestHash),
    status: "queued",
    attempts: 0,
    lastError: "",
    createdAt: String(args.createdAt),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  startSignedIn();
  outbox = [];
  cached = new Map();
  state.resources = [item("a", { title: "客户回复", version: 3, workspace_id: "personal" }), item("b", { title: "周报" })];
  calls = installHost({
    local_db_list_outbox: () => JSON.stringify(outbox),
    local_db_enqueue_mutation: (args) => {
      const record = enqueued(args);
      // As the store does: a deletion replaces the item's unsent records.
      if (record.type === "delete") outbox = outbox.filter((other) => other.entityId !== record.entityId || other.status === "in_flight");
      outbox = [...outbox.filter((other) => other.id !== record.id), record];
      return null;
    },
    local_db_remove_outbox: (args) => {
      outbox = outbox.filter((record) => record.id !== args.id);
      return null;
    },
    local_db_upsert_playbook: (args) => {
      const stored = JSON.parse(String(args.playbookJson));
      cached.set(stored.id, stored);
      return null;
    },
    local_db_delete_playbook: (args) => {
      cached.delete(String(args.entityId));
      return null;
    },
  });
  // The service cannot be reached: every change stays queued.
  vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.lumenoHost;
});

function openDetail(id: string): void {
  state.selectedId = id;
  show("detail");
}

describe("favourites", () => {
  it("stars an item from its page and from beside its launcher row, queued as a flag of its own", async () => {
    openDetail("a");
    const star = control('.detail-page [data-action="toggle-favorite"]');
    expect([star.getAttribute("aria-pressed"), star.getAttribute("aria-label")]).toEqual(["false", "加入收藏"]);
    star.click();
    await vi.waitFor(() => expect(state.resources.find((shown) => shown.id === "a")!.favorite).toBe(true));
    expect(cached.get("a")!.favorite).toBe(true);
    expect(outbox.map((record) => [record.type, record.entityId, record.payload])).toEqual([["favorite", "a", { favorite: true }]]);
    expect(control('.detail-page [data-action="toggle-favorite"]').getAttribute("aria-pressed")).toBe("true");

    // Beside the row's button, never inside it; a second star replaces the
    // queued flag instead of adding one.
    show("launcher");
    const row = control('.launcher-result[data-id="a"]');
    const rowStar = row.parentElement!.querySelector<HTMLElement>('[data-action="toggle-favorite"]')!;
    expect(row.contains(rowStar)).toBe(false);
    rowStar.click();
    await vi.waitFor(() => expect(state.resources.find((shown) => shown.id === "a")!.favorite).toBe(false));
    expect(outbox.map((record) => [record.type, record.payload])).toEqual([["favorite", { favorite: false }]]);
  });

  it("never drops a queued edit, and shows favourites first among search matches", async () => {
    outbox = [enqueued({ id: "op-edit", workspaceId: "personal", entity: "playbook", entityId: "b", payloadJson: "{}", baseVersion: 0, requestHash: "0".repeat(64), createdAt: "2026-01-01T00:00:00Z" })];
    state.resources = [item("a", { title: "回复甲" }), item("b", { title: "回复乙" })];
    state.query = "回复";
    show("launcher");
    control('.launcher-row [data-action="toggle-favorite"][data-id="b"]').click();
    await vi.waitFor(() => expect(outbox).toHaveLength(2));
    expect(outbox.map((record) => record.type)).toEqual(["upsert", "favorite"]);
    expect(texts(".launcher-result .resource-title")).toEqual(["回复乙", "回复甲"]);
  });

  it("offers no star, edit or delete for samples and Team items", () => {
    state.teams = [{ id: "team-1", name: "团队", role: "member", member_count: 1, delete_after: "" }];
    state.resources = [item("s", { sample: true }), item("t", { workspace_id: "team-1", source: "team" })];
    for (const id of ["s", "t"]) {
      openDetail(id);
      expect(page().querySelector(".curation-actions")).toBeNull();
    }
  });
});

describe("deleting", () => {
  it("asks once, removes the item at once, and sends nothing before the undo window closes", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    openDetail("a");
    control('[data-action="delete-resource"]').click();
    await vi.waitFor(() => expect(state.resources.map((shown) => shown.id)).toEqual(["b"]));
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(confirm.mock.calls[0]![0]).toContain("客户回复");
    expect(state.view).toBe("home");
    expect(outbox.map((record) => [record.type, record.payload, record.baseVersion])).toEqual([["delete", { workspace_id: "personal" }, 3]]);
    expect(calls.some((call) => call.command === "local_db_delete_playbook" && call.args.entityId === "a")).toBe(true);
    expect(texts(".notice-text")).toEqual(["已删除“客户回复”。"]);
    expect(texts(".notice-action")).toEqual(["撤销"]);
    expect(vi.mocked(fetch)).not.toHaveBeenCalled();

    // Once the window has closed the undo is gone and a pass sends it.
    await vi.advanceTimersByTimeAsync(DELETE_UNDO_MS);
    expect(page().querySelector(".notice-action")).toBeNull();
    expect(vi.mocked(fetch)).toHaveBeenCalled();
  });

  it("puts back the item and the unsent edit the deletion replaced when the user undoes it", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const edit = enqueued({ id: "op-edit", workspaceId: "personal", entity: "playbook", entityId: "a", payloadJson: '{"title":"改过"}', baseVersion: 3, requestHash: "1".repeat(64), createdAt: "2026-01-01T00:00:00Z" });
    outbox = [edit];
    openDetail("a");
    control('[data-action="delete-resource"]').click();
    await vi.waitFor(() => expect(page().querySelector(".notice-action")).not.toBeNull());
    expect(outbox.map((record) => record.type)).toEqual(["delete"]);

    control(".notice-action").click();
    await vi.waitFor(() => expect(state.resources.map((shown) => shown.id)).toEqual(["a", "b"]));
    expect(outbox).toEqual([edit]);
    expect(cached.get("a")).toMatchObject({ id: "a", title: "客户回复", version: 3 });
    expect(texts(".notice-text")).toEqual(["已撤销删除。"]);
  });

  it("changes nothing when the user declines", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(false);
    openDetail("a");
    control('[data-action="delete-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.resources.map((shown) => shown.id)).toEqual(["a", "b"]);
    expect(outbox).toEqual([]);
  });
});

describe("duplicating", () => {
  it("opens the editor on a copy, and asks before replacing an unfinished new item", () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    state.resources = [item("a", { title: "客户回复", description: "说明", body: "给 {{客户}}", kind: "content_skill" })];
    state.createDraft = { ...state.createDraft, body: "写到一半" };
    openDetail("a");
    control('[data-action="duplicate-resource"]').click();
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(state.view).toBe("detail");

    confirm.mockReturnValue(true);
    control('[data-action="duplicate-resource"]').click();
    expect(state.view).toBe("create");
    expect((control("#create-body") as HTMLTextAreaElement).value).toBe("给 {{客户}}");
    expect((control("#create-title-input") as HTMLInputElement).value).toBe("客户回复 副本");
    expect((control("#create-kind") as HTMLSelectElement).value).toBe("content_skill");
  });
});

describe("editing", () => {
  const field = (selector: string) => control(selector) as HTMLInputElement | HTMLTextAreaElement;
  const submit = () => control("#create-form").dispatchEvent(new Event("submit", { cancelable: true }));

  it("opens the item in the editor, keeps the unfinished edit apart from the new item's draft, and saves it on its version", async () => {
    state.resources = [item("a", { title: "客户回复", description: "说明", body: "给 {{客户}}", version: 3, workspace_id: "personal" })];
    writeCreateDraft({ body: "新内容写到一半" });
    openDetail("a");
    control('[data-action="edit-resource"]').click();
    expect(texts("#create-title")).toEqual(["编辑内容"]);
    expect(texts('#create-form button[type="submit"]')).toEqual(["保存修改"]);
    expect([field("#create-body").value, field("#create-title-input").value]).toEqual(["给 {{客户}}", "客户回复"]);

    // Away and back: the edit is kept for this item, the new item's draft for "新建".
    typeInto(field("#create-title-input"), "客户回复（改）");
    control('.topbar-nav-button[data-view="home"]').click();
    control('[data-action="open-create"]').click();
    expect(field("#create-body").value).toBe("新内容写到一半");
    state.selectedId = "a";
    show("detail");
    control('[data-action="edit-resource"]').click();
    expect(field("#create-title-input").value).toBe("客户回复（改）");

    submit();
    await vi.waitFor(() => expect(state.view).toBe("detail"));
    expect(state.resources[0]).toMatchObject({ id: "a", title: "客户回复（改）", version: 3 });
    expect(outbox.map((record) => [record.type, record.entityId, record.baseVersion, (record.payload as { title: string }).title])).toEqual([
      ["upsert", "a", 3, "客户回复（改）"],
    ]);
    expect(Object.keys(localStorage).filter((key) => key.includes("edit-draft"))).toEqual([]);
    expect(JSON.parse(localStorage.getItem("lumeno.desktop.create-draft.v1.u1")!).body).toBe("新内容写到一半");
  });

  it("saves the text as a new item when the item is gone meanwhile, and holds the editor's limits", async () => {
    openDetail("a");
    control('[data-action="edit-resource"]').click();
    typeInto(field("#create-body"), "x".repeat(200_001));
    submit();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.notice?.type).toBe("error");
    expect(outbox).toEqual([]);

    typeInto(field("#create-body"), "改过的正文");
    state.resources = state.resources.filter((shown) => shown.id !== "a");
    submit();
    await vi.waitFor(() => expect(state.view).toBe("detail"));
    expect(outbox).toHaveLength(1);
    expect(outbox[0]).toMatchObject({ type: "upsert", baseVersion: 0 });
    expect(outbox[0]!.entityId).not.toBe("a");
    expect(state.resources[0]!.body).toBe("改过的正文");
  });
});
