import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import type { OutboxRecord } from "../../client/core/sync/outbox";
import { render } from "./support/render";
import { state } from "../../client/core/state";
import { control, installHost, key, page, show, startSignedIn, texts } from "./support/ui-app";

function record(id: string, fields: Partial<OutboxRecord> & { title?: string; variables?: unknown[] } = {}): OutboxRecord {
  const { title = `条目 ${id}`, variables = [], ...rest } = fields;
  return {
    id,
    operationId: id,
    workspaceId: "ws-personal",
    entity: "playbook",
    entityId: `item-${id}`,
    payload: { workspace_id: "ws-personal", kind: "prompt", title, description: "", body: "正文", variables, tags: [] },
    baseVersion: 0,
    requestHash: "a".repeat(64),
    status: "queued",
    attempts: 0,
    lastError: "",
    createdAt: "2026-03-04T05:06:00.000Z",
    ...rest,
  };
}

const TOO_MANY_VARIABLES = Array.from({ length: 201 }, (_, index) => ({ name: `v${index}` }));

const QUEUE = [
  record("a", { title: "<img src=x onerror=alert(1)>" }),
  record("b", { status: "in_flight", attempts: 1, lastError: "服务端暂时不可用" }),
  record("c", { status: "failed", attempts: 1, lastError: "服务端暂时不可用" }),
  record("d", { status: "failed", attempts: 1, lastError: "VALIDATION_FAILED", title: "变量太多", variables: TOO_MANY_VARIABLES }),
];

let outbox: OutboxRecord[];
let calls: ReturnType<typeof installHost>;
const confirm = vi.spyOn(window, "confirm");

beforeEach(() => {
  startSignedIn();
  outbox = [...QUEUE];
  state.queuedChanges = [...QUEUE];
  confirm.mockReset().mockReturnValue(true);
  calls = installHost({
    local_db_list_outbox: () => JSON.stringify(outbox),
    local_db_update_outbox: () => null,
    local_db_remove_outbox: (args) => {
      outbox = outbox.filter((left) => left.id !== args.id);
      return null;
    },
    local_db_delete_playbook: () => null,
    local_db_list_playbooks: () => "[]",
  });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) =>
      String(url).includes("/playbooks/")
        ? new Response(JSON.stringify({ code: "PLAYBOOK_NOT_FOUND", message: "内容不存在" }), { status: 404 })
        : Promise.reject(new TypeError("Failed to fetch")),
    ),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.lumenoHost;
  desktopI18n.setLocale("zh-CN");
});

const toggle = () => control("#sync-queue-toggle");

describe("the sync queue menu", () => {
  it("is absent with nothing waiting, and says how many changes wait otherwise", () => {
    state.queuedChanges = [];
    show("home");
    expect(page().querySelector(".sync-queue")).toBeNull();

    state.queuedChanges = [...QUEUE];
    render();
    expect(toggle().textContent).toBe("4 条修改等待同步");
    expect(toggle().getAttribute("aria-expanded")).toBe("false");
    expect(page().querySelector("#sync-queue-menu")).toBeNull();
  });

  it("lists each change with its title, what became of it and when, escaping the title", async () => {
    show("home");
    toggle().click();
    await vi.waitFor(() => expect(page().querySelector("#sync-queue-menu")).not.toBeNull());
    expect(toggle().getAttribute("aria-expanded")).toBe("true");
    expect(texts(".sync-queue-head strong")).toEqual(["4 条修改等待同步"]);
    expect(texts(".sync-queue-row .resource-title")).toEqual(["<img src=x onerror=alert(1)>", "条目 b", "条目 c", "变量太多"]);
    expect(page().querySelector(".sync-queue-row img")).toBeNull();
    expect(texts(".sync-queue-state")).toEqual([
      "等待发送",
      "已发送，等待服务端确认",
      "发送失败，会自动重试：服务端暂时不可用",
      "服务端拒绝了这条修改：变量不能超过 200 个。",
    ]);
    const time = control(".sync-queue-row time");
    expect(time.getAttribute("datetime")).toBe("2026-03-04T05:06:00.000Z");
    expect(time.textContent).not.toBe("");
    expect(texts(".sync-queue-discard")).toEqual(Array(4).fill("放弃此修改"));
  });

  it("opens from the keyboard and closes on Escape, handing the focus back to its button", async () => {
    show("home");
    toggle().focus();
    toggle().click();
    await vi.waitFor(() => expect(state.syncQueueOpen).toBe(true));
    control(".sync-queue-discard").focus();
    const escape = key({ key: "Escape" });
    expect(escape.defaultPrevented).toBe(true);
    expect(page().querySelector("#sync-queue-menu")).toBeNull();
    expect(document.activeElement).toBe(toggle());
  });

  it("stays open for clicks inside it and closes on a click anywhere else", async () => {
    show("home");
    toggle().click();
    await vi.waitFor(() => expect(page().querySelector("#sync-queue-menu")).not.toBeNull());
    control(".sync-queue-head strong").click();
    expect(state.syncQueueOpen).toBe(true);
    control(".brand").click();
    expect(state.syncQueueOpen).toBe(false);
    expect(page().querySelector("#sync-queue-menu")).toBeNull();
  });

  it("shows the changes refused for good instead of synced while only they remain", () => {
    state.syncState = "synced";
    state.queuedChanges = [QUEUE[3]!];
    show("home");
    expect(control("summary .save-status").className).toBe("save-status attention");
    expect(control("summary .sync-label").textContent).toBe("有修改被拒绝");
  });

  it("retries: refused changes are queued once more and a pass starts", async () => {
    state.syncQueueOpen = true;
    show("home");
    control('[data-action="retry-sync-queue"]').click();
    await vi.waitFor(() => expect(vi.mocked(fetch).mock.calls.some(([url]) => String(url).includes("/sync/status"))).toBe(true));
    const requeued = calls.filter((call) => call.command === "local_db_update_outbox");
    expect(requeued.map((call) => call.args)).toEqual([{ id: "d", status: "queued", attempts: 1, lastError: "VALIDATION_FAILED" }]);
  });

  it("discards a change only after confirmation, and closes once nothing waits", async () => {
    outbox = [QUEUE[0]!];
    state.queuedChanges = [QUEUE[0]!];
    state.syncQueueOpen = true;
    show("home");
    confirm.mockReturnValueOnce(false);
    control(".sync-queue-discard").click();
    expect(confirm).toHaveBeenCalledWith(expect.stringContaining("<img src=x onerror=alert(1)>"));
    expect(calls.some((call) => call.command === "local_db_remove_outbox")).toBe(false);

    control(".sync-queue-discard").click();
    await vi.waitFor(() => expect(page().querySelector(".sync-queue")).toBeNull());
    expect(calls.filter((call) => call.command === "local_db_remove_outbox").map((call) => call.args.id)).toEqual(["a"]);
    // The service has no such item: it never got there, so it leaves the cache.
    expect(calls.find((call) => call.command === "local_db_delete_playbook")?.args).toEqual({
      workspaceId: "ws-personal",
      entityId: "item-a",
    });
    expect(state.syncQueueOpen).toBe(false);
  });

  it("reads in English", async () => {
    desktopI18n.setLocale("en-US");
    state.syncQueueOpen = true;
    show("home");
    expect(toggle().textContent).toBe("4 changes waiting to sync");
    expect(texts('[data-action="retry-sync-queue"]')).toEqual(["Retry"]);
    expect(texts(".sync-queue-discard")[0]).toBe("Discard this change");
    expect(texts(".sync-queue-state")).toEqual([
      "Waiting to be sent",
      "Sent; waiting for the service to confirm",
      "Sending failed and will be retried: The server is temporarily unavailable.",
      "The service refused this change: A prompt can have at most 200 variables.",
    ]);
    expect(control("#sync-queue-menu").getAttribute("aria-label")).toBe("Sync queue");
    state.queuedChanges = [QUEUE[0]!];
    render();
    expect(toggle().textContent).toBe("1 change waiting to sync");
  });
});
