import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { signOut } from "../../client/core/session/sign-out";
import { render } from "./support/render";
import { taskEnded } from "./support/task";
import { state } from "../../client/core/state";
import { control, installHost, key, page, show, startSignedIn, texts, typeInto } from "./support/ui-app";

const DRAFT_KEY = "lumeno.desktop.create-draft.v1.u1";
let calls: ReturnType<typeof installHost>;

beforeEach(() => {
  vi.useFakeTimers();
  startSignedIn();
  calls = installHost({
    local_db_upsert_playbook: () => null,
    local_db_list_outbox: () => "[]",
    local_db_enqueue_mutation: () => null,
  });
  // The service cannot be reached.
  vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.lumenoHost;
});

const body = () => control("#create-body") as HTMLTextAreaElement;
const title = () => control("#create-title-input") as HTMLInputElement;
const kind = () => control("#create-kind") as HTMLSelectElement;

function openEditor(): void {
  show("home");
  control('[data-action="open-create"]').click();
}

describe("the suggestion panel", () => {
  it("waits for a body, then names it, counting variables in order of first appearance", () => {
    openEditor();
    expect(texts(".suggestion-head")).toEqual(["自动整理输入 Prompt 后生成名称、说明和变量"]);
    expect(texts(".draft-hint")).toEqual(["输入内容后会自动暂存到本机。"]);
    typeInto(body(), "请润色这段文案");
    expect(texts(".suggestion-grid dd")).toEqual(["请润色这段文案", "用于请润色这段文案", "普通指令", "未识别变量 · 写作"]);
    typeInto(body(), "把 {{原文}} 翻译成 {{语言}}，保留 {{原文}} 的语气");
    expect(texts(".suggestion-grid dd")[3]).toBe("2 个：原文、语言 · 翻译");
  });
});

describe("editing", () => {
  it("fills the title from a heading until the user edits it, and regenerating restores the suggestion", () => {
    openEditor();
    vi.runAllTimers();
    expect(document.activeElement).toBe(body());
    typeInto(body(), "# 客户回复\n请改写");
    expect(title().value).toBe("客户回复");
    typeInto(title(), "我的名字");
    expect(title().dataset.userEdited).toBe("true");
    typeInto(body(), "# 新标题\n请改写");
    expect(title().value).toBe("我的名字");
    expect(state.createDraft).toMatchObject({ title: "我的名字", titleEdited: true, body: "# 新标题\n请改写" });
    control('[data-action="regenerate-metadata"]').click();
    expect(title().value).toBe("新标题");
    expect(title().dataset.userEdited).toBeUndefined();
    expect(state.createDraft.titleEdited).toBe(false);
  });

  it("keeps a kind chosen by hand when the body is cleared, and stores that draft", () => {
    openEditor();
    kind().value = "content_skill";
    kind().dispatchEvent(new Event("change", { bubbles: true }));
    typeInto(body(), "1. 先做\n2. 再做");
    typeInto(body(), "");
    expect(kind().value).toBe("content_skill");
    expect(JSON.parse(localStorage.getItem(DRAFT_KEY)!)).toEqual({
      body: "",
      title: "",
      description: "",
      kind: "content_skill",
      titleEdited: false,
      descriptionEdited: false,
      kindEdited: true,
    });
  });

  it("keeps the unfinished item over Ctrl+K, the tabs and any render, marks and open editor included", () => {
    openEditor();
    typeInto(body(), "\n  缩进的正文 {{x}}");
    typeInto(title(), "手写名称");
    key({ key: "k", ctrlKey: true });
    control('.topbar-nav-button[data-view="templates"]').click();
    control('.topbar-nav-button[data-view="home"]').click();
    control('[data-action="open-create"]').click();
    expect(body().value).toBe("\n  缩进的正文 {{x}}");
    expect([title().value, title().dataset.userEdited]).toEqual(["手写名称", "true"]);
    expect(texts(".draft-hint")).toEqual(["草稿已暂存于本机，切换页面后仍会保留。"]);
    expect(JSON.parse(localStorage.getItem(DRAFT_KEY)!).body).toBe("\n  缩进的正文 {{x}}");
  });

  // The page is rebuilt after the session has ended: the form is kept for
  // the account first, and the signed-out page holds no draft of it.
  it("keeps a form no edit has stored yet for the account when it signs out", async () => {
    openEditor();
    body().value = "未触发输入事件的正文";
    await signOut(false);
    await taskEnded();
    expect(state.view).toBe("auth");
    expect(state.createDraft.body).toBe("");
    expect(JSON.parse(localStorage.getItem(DRAFT_KEY)!).body).toBe("未触发输入事件的正文");
  });
});

describe("saving", () => {
  it("saves offline, opens the new item with the info notice and empties the draft and form", async () => {
    state.resources = [];
    show("launcher");
    control('[data-action="open-create"]').click();
    typeInto(body(), "# 周报助手\n总结 {{本周}}");
    (control("#create-metadata-editor") as HTMLDetailsElement).open = true;
    const form = control("#create-form") as HTMLFormElement;
    form.requestSubmit();
    // Storing and queueing take several host round trips.
    await vi.waitFor(() => expect(state.notice?.type).toBe("info"));

    expect(state.view).toBe("detail");
    expect(control("#detail-title").textContent).toBe("周报助手");
    expect(control('[data-action="back-from-detail"]').textContent).toBe("← 返回快捷搜索");
    expect(state.notice).toMatchObject({ text: "已保存到本机同步队列，网络恢复后会自动上传。", type: "info" });
    expect(localStorage.getItem(DRAFT_KEY)).toBeNull();
    expect(localStorage.getItem("lumeno.desktop.onboarding.v1")).toBe("done");
    expect(state.createDraft.body).toBe("");
    expect(state.resources.map((r) => [r.title, r.variables])).toEqual([["周报助手", [{ name: "本周", type: "text", required: false }]]]);
    expect(calls.filter((c) => c.command === "local_db_enqueue_mutation")).toHaveLength(1);
    // The emptied form was not put back into the draft by the render.
    control('[data-action="back-from-detail"]').click();
    expect(state.view).toBe("launcher");
    control('.topbar-nav-button[data-view="home"]').click();
    control('[data-action="open-create"]').click();
    expect(body().value).toBe("");
    expect((control("#create-metadata-editor") as HTMLDetailsElement).open).toBe(false);
  });

  it("creates nothing for a body of blanks, and stores an item once for a double submit", async () => {
    openEditor();
    typeInto(body(), "  \n\t ");
    const form = control("#create-form") as HTMLFormElement;
    form.requestSubmit();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.view).toBe("create");
    expect(calls.some((c) => c.command === "local_db_upsert_playbook")).toBe(false);

    typeInto(body(), "写一封邮件");
    form.requestSubmit();
    form.requestSubmit();
    await vi.waitFor(() => expect(state.notice?.type).toBe("info"));
    // One item, queued once (storing it may take more than one write).
    expect(calls.filter((c) => c.command === "local_db_enqueue_mutation")).toHaveLength(1);
    const stored = calls.filter((c) => c.command === "local_db_upsert_playbook").map((c) => JSON.parse(String(c.args.playbookJson)).id);
    expect(new Set(stored).size).toBe(1);
  });

  it("says the service refused the change rather than that it waits for the network", async () => {
    let queued: Record<string, unknown> | null = null;
    installHost({
      local_db_upsert_playbook: () => null,
      local_db_enqueue_mutation: (args) => {
        queued = args;
        return null;
      },
      // The service refused it on a pass in between.
      local_db_list_outbox: () =>
        JSON.stringify(queued ? [{ ...queued, payload: JSON.parse(String(queued.payloadJson)), status: "failed", attempts: 1, lastError: "ENTITY_ID_TAKEN" }] : []),
    });
    openEditor();
    typeInto(body(), "写一封邮件");
    (control("#create-form") as HTMLFormElement).requestSubmit();
    await vi.waitFor(() => expect(state.notice?.type).toBe("warning"));
    expect(state.notice?.text).toBe("已保存到本机，但服务端拒绝了这条修改：ENTITY_ID_TAKEN");
    expect(state.view).toBe("detail");
  });

  it("keeps the draft and names the reason when the item cannot be stored", async () => {
    installHost({});
    openEditor();
    typeInto(body(), "存不下");
    (control("#create-form") as HTMLFormElement).requestSubmit();
    await vi.waitFor(() => expect(state.notice?.type).toBe("error"));
    expect(state.view).toBe("create");
    expect(texts(".notice")[0]).toContain("保存失败：Command local_db_upsert_playbook not found");
    render();
    expect(body().value).toBe("存不下");
  });

  const overLimit: [string, string, string][] = [
    ["a body over 200,000 characters", "写".repeat(10) + "a".repeat(200_000), "Prompt 内容不能超过 200000 个字符。"],
    ["a variable name over 100 characters", `请用 {{${"名".repeat(101)}}}`, `变量名不能超过 100 个字符：${"名".repeat(20)}…`],
    ["more than 200 variables", Array.from({ length: 201 }, (_, index) => `{{v${index}}}`).join(" "), "变量不能超过 200 个。"],
    ["an item over the device's 300,000 bytes", "写".repeat(100_001), "内容过大：本机最多保存 300000 字节的条目。"],
  ];

  it.each(overLimit)("refuses %s before storing anything, naming the limit, and keeps the draft", async (_, text, notice) => {
    openEditor();
    typeInto(body(), text);
    (control("#create-form") as HTMLFormElement).requestSubmit();
    await vi.waitFor(() => expect(state.notice?.type).toBe("error"));
    expect(texts(".notice")[0]).toContain(notice);
    expect(state.view).toBe("create");
    expect(calls.some((c) => c.command === "local_db_upsert_playbook" || c.command === "local_db_enqueue_mutation")).toBe(false);
    expect(state.createDraft.body).toBe(text);
  });

  it("names the limit in English too", async () => {
    desktopI18n.setLocale("en-US");
    openEditor();
    typeInto(body(), "a".repeat(200_001));
    (control("#create-form") as HTMLFormElement).requestSubmit();
    await vi.waitFor(() => expect(state.notice?.type).toBe("error"));
    expect(texts(".notice")[0]).toContain("The prompt can be at most 200000 characters.");
  });
});
