import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { state } from "../../client/core/state";
import { handleInsertResult } from "../../client/core/library/handover";
import { control, installHost, item, page, show, startSignedIn, texts, typeInto, type HostAnswer } from "./support/ui-app";

const TEAM = { id: "team-1", name: "运营组", role: "member" };
let clipboard: string[];
let writeText: ReturnType<typeof vi.fn>;

function useHost(answers: Record<string, HostAnswer> = {}) {
  return installHost({ local_db_upsert_playbook: () => null, ...answers });
}

beforeEach(() => {
  vi.useFakeTimers();
  startSignedIn();
  useHost();
  clipboard = [];
  writeText = vi.fn(async (text: string) => void clipboard.push(text));
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  state.resources = [
    item("a", { title: "客户回复", body: "给 {{客户}} 回复，再问候 {{ 客户 }}。{{语气}}", updatedAt: "2026-03-03T00:00:00Z" }),
    item("b", { title: "周报", description: "每周总结", body: "总结本周", kind: "content_skill", updatedAt: "2026-03-02T00:00:00Z" }),
  ];
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.lumenoHost;
});

describe("drawing the launcher", () => {
  it("lists recent items with a count and shows the first result as selected until one is chosen", () => {
    show("launcher");
    expect(texts(".panel-heading h2")).toEqual(["最近使用"]);
    expect(texts(".result-count")).toEqual(["2 条"]);
    expect(texts(".launcher-result .resource-title")).toEqual(["客户回复", "周报"]);
    expect(control(".launcher-result.selected").dataset.id).toBe("a");
    expect(control(".launcher-result.selected .key-cap").textContent).toBe("↵");
    expect(page().querySelectorAll(".launcher-result .key-cap").length).toBe(1);
    expect(texts(".launcher-result .badge")).toEqual(["普通指令", "工作方法"]);
    expect(control('.launcher-result[data-id="b"] .resource-icon').className).toBe("resource-icon green");
    expect(texts(".result-sub")).toEqual(["个人 · 暂无说明", "个人 · 每周总结"]);
    expect(state.selectedId).toBeNull();
  });

  it("offers to fill an item with variables, counting each variable once, and to open one without", () => {
    show("launcher");
    expect(texts(".launcher-detail .detail-meta > span:first-child")).toEqual(["需要填写 2 项"]);
    expect(control('.launcher-detail [data-action="open-detail"]').textContent).toBe("打开并填写");
    expect(texts('.launcher-detail [data-action]')).toEqual(["打开并填写", "复制", "插入"]);
    control('[data-action="select-resource"][data-id="b"]').click();
    expect(control('.launcher-detail [data-action="open-detail"]').textContent).toBe("打开内容");
    expect(control(".launcher-detail .template-body").textContent).toBe("总结本周");
  });

  it("re-selects the chosen item when the query that filtered it out is deleted again", () => {
    show("launcher");
    control('[data-action="select-resource"][data-id="b"]').click();
    const search = () => control("#launcher-search") as HTMLInputElement;
    search().focus();
    typeInto(search(), "客户");
    expect(texts(".panel-heading h2")).toEqual(["搜索结果"]);
    expect(control(".launcher-result.selected").dataset.id).toBe("a");
    expect(control("#launcher-detail-title").textContent).toBe("客户回复");
    typeInto(search(), "");
    expect(control(".launcher-result.selected").dataset.id).toBe("b");
    expect(document.activeElement).toBe(search());
  });

  it("redraws only the results as the user types, so the field keeps its focus and caret, and waits out an input method's composition", () => {
    show("launcher");
    const search = control("#launcher-search") as HTMLInputElement;
    search.focus();
    search.value = "周报x";
    search.setSelectionRange(2, 2);
    search.dispatchEvent(new InputEvent("input", { bubbles: true, isComposing: true }));
    expect(texts(".result-count")).toEqual(["2 条"]);
    search.dispatchEvent(new CompositionEvent("compositionend", { bubbles: true }));
    expect([state.query, texts(".result-count")]).toEqual(["周报x", ["0 条"]]);
    expect([control("#launcher-search"), document.activeElement, search.selectionStart, search.selectionEnd]).toEqual([
      search,
      search,
      2,
      2,
    ]);
  });

  it("shows both empty blocks when nothing matches, with a new item for the personal workspace", () => {
    state.query = "不存在";
    show("launcher");
    expect(texts(".empty-state h3")).toEqual(["没有找到匹配内容", "选择一条内容开始"]);
    expect(texts(".empty-state button")).toEqual(["新建内容", "创建第一条内容"]);
    expect(texts(".result-count")).toEqual(["0 条"]);
  });

  it("shows a Team's published items, and the way back to the Team when nothing matches", () => {
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamResources: [] });
    show("launcher");
    expect(control(".eyebrow").textContent!.replace(/\s+/g, " ")).toBe("快捷搜索 · 运营组 · 已发布内容");
    expect(control(".page-intro").textContent).toBe("Team 内容每次使用前会在线校验权限。");
    expect(texts(".empty-state h3")).toEqual(["没有找到 Team 内容", "没有可用的 Team 内容"]);
    expect([...page().querySelectorAll<HTMLElement>(".empty-state button")].map((b) => b.dataset.view)).toEqual(["teams", "teams"]);
  });

  it("draws a large library a page of rows at a time, and more as the list's end comes into view", () => {
    // Stands in for the web view's observer: the test says when the end is in view.
    const observed = new Set<Element>();
    let reached: ((entries: { isIntersecting: boolean }[]) => void) | undefined;
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: typeof reached) {
          reached = callback;
        }
        observe(element: Element) {
          observed.add(element);
        }
        unobserve(element: Element) {
          observed.delete(element);
        }
      },
    );
    const scrollToEnd = () => {
      expect(observed.has(control(".result-list-end"))).toBe(true);
      reached!([{ isIntersecting: true }]);
    };
    desktopI18n.setLocale("en-US");
    state.resources = Array.from({ length: 50 }, (_, index) =>
      item(`n${index}`, { title: `条目 ${index}`, updatedAt: new Date(Date.UTC(2026, 0, 1) - index * 60_000).toISOString() }),
    );
    show("launcher");
    const rows = () => page().querySelectorAll(".launcher-result").length;
    expect([texts(".result-count")[0], rows()]).toEqual(["50 items", 20]);

    scrollToEnd();
    expect(rows()).toBe(40);
    // Rows drawn later are translated and wired like the first ones.
    expect(control('.launcher-result[data-id="n30"] .result-sub').textContent).toBe("Personal · No description");
    control('.launcher-result[data-id="n30"]').click();
    expect(control("#launcher-detail-title").textContent).toBe("条目 30");
    expect(rows()).toBe(40);

    scrollToEnd();
    expect(rows()).toBe(50);
    expect(page().querySelector(".result-list-end")).toBeNull();

    // A new query starts again from one page, with the selected row drawn wherever it is.
    typeInto(control("#launcher-search") as HTMLInputElement, "条目 1"); // 1, 10–19, 21, 31 and 41
    expect([texts(".result-count")[0], rows()]).toEqual(["14 items", 14]);
    typeInto(control("#launcher-search") as HTMLInputElement, "条目");
    expect(rows()).toBe(31);
    expect(control(".launcher-result.selected").dataset.id).toBe("n30");
  });

  it("marks a sample with the amber badge", () => {
    state.resources = [item("sample-prompt-optimizer", { sample: true, workspace_id: undefined, source: undefined })];
    show("launcher");
    expect(texts(".launcher-detail .badge")).toEqual(["普通指令", "示例", "可复制示例"]);
  });
});

describe("searching", () => {
  beforeEach(() => {
    state.resources = [
      item("notes", { title: "会议纪要", description: "客户回复后的跟进", tags: ["会议"], updatedAt: "2026-03-04T00:00:00Z" }),
      item("reply", { title: "客户回复邮件", tags: ["写作"], updatedAt: "2026-03-01T00:00:00Z" }),
      item("skill", { title: "写作 <b>规范</b>", tags: ["写作"], kind: "content_skill", updatedAt: "2026-03-02T00:00:00Z" }),
    ];
  });

  it("puts the title match first, selects it, and marks what matched", () => {
    show("launcher");
    typeInto(control("#launcher-search") as HTMLInputElement, "回复");
    expect(texts(".launcher-result .resource-title")).toEqual(["客户回复邮件", "会议纪要"]);
    expect(control(".launcher-result.selected").dataset.id).toBe("reply");
    expect(texts(".launcher-result mark")).toEqual(["回复", "回复"]);
    // Pinyin finds titles and tags.
    typeInto(control("#launcher-search") as HTMLInputElement, "khhf");
    expect(texts(".launcher-result .resource-title")).toEqual(["客户回复邮件"]);
    expect(texts(".launcher-result mark")).toEqual(["客户回复"]);
  });

  it("keeps the pane while a keystroke keeps the selection, and redraws it for another item", () => {
    show("launcher");
    const search = control("#launcher-search") as HTMLInputElement;
    typeInto(search, "客");
    const pane = control(".launcher-pane");
    expect(pane.dataset.shows).toBe("reply");
    typeInto(search, "客户回");
    expect(control(".launcher-pane")).toBe(pane);
    typeInto(search, "会议");
    expect(control(".launcher-pane")).not.toBe(pane);
    expect(control("#launcher-detail-title").textContent).toBe("会议纪要");
    typeInto(search, "nothing matches this");
    expect(control(".launcher-pane").dataset.shows).toBe("");
  });

  it("marks an item's text as text, never as markup", () => {
    show("launcher");
    typeInto(control("#launcher-search") as HTMLInputElement, "<b>");
    expect(page().querySelector(".launcher-result b")).toBeNull();
    expect(texts(".launcher-result mark")).toEqual(["<b>"]);
    expect(texts(".launcher-result .resource-title")).toEqual(["写作 <b>规范</b>"]);
  });

  it("shows the query's filters as chips, and a chip's button takes its filter out of the search", () => {
    desktopI18n.setLocale("en-US");
    show("launcher");
    const search = control("#launcher-search") as HTMLInputElement;
    typeInto(search, "#写作 kind:skill");
    expect(texts(".launcher-result .resource-title")).toEqual(["写作 <b>规范</b>"]);
    expect(texts(".search-filter")).toEqual(["#写作×", "Kind: Content-only Skill×"]);
    expect(control('[data-filter="kind:skill"]').getAttribute("aria-label")).toBe("Remove filter: Kind: Content-only Skill");
    control('[data-filter="kind:skill"]').click();
    expect((control("#launcher-search") as HTMLInputElement).value).toBe("#写作");
    expect(document.activeElement?.id).toBe("launcher-search");
    expect(texts(".launcher-result .resource-title")).toEqual(["写作 <b>规范</b>", "客户回复邮件"]);
    expect(texts(".search-filter")).toEqual(["#写作×"]);
  });
});

describe("copying", () => {
  it("copies the launcher's item with its placeholders and records the use", async () => {
    show("launcher");
    control('.launcher-detail [data-action="copy-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(clipboard).toEqual(["给 {{客户}} 回复，再问候 {{ 客户 }}。{{语气}}"]);
    expect(state.notice).toMatchObject({ text: "已复制到剪贴板，可以回到目标应用粘贴。", type: "success" });
    expect(state.resources.find((r) => r.id === "a")!.lastUsedAt).toEqual(expect.any(String));
  });

  it("falls back to the document's copy command without a clipboard writer, and reports a refusal both ways", async () => {
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: undefined });
    const copied: string[] = [];
    document.execCommand = vi.fn(() => {
      copied.push((document.activeElement as HTMLTextAreaElement).value);
      return true;
    });
    show("launcher");
    control('.launcher-detail [data-action="copy-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(copied).toEqual([state.resources[0]!.body]);
    expect(document.querySelectorAll("body > textarea").length).toBe(0);
    expect(state.notice?.type).toBe("success");

    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) } });
    document.execCommand = vi.fn(() => {
      throw new Error("no");
    });
    state.resources[0]!.lastUsedAt = undefined;
    control('.launcher-detail [data-action="copy-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.notice).toMatchObject({ text: "复制失败，请检查系统剪贴板权限。", type: "error" });
    expect(state.resources[0]!.lastUsedAt).toBeUndefined();
  });

  it("reads a Team item again before copying it, and copies nothing when that fails", async () => {
    const fetch = vi.fn(async (_url: string) => new Response(JSON.stringify({ message: "你已不再是成员", code: "FORBIDDEN" }), { status: 403 }));
    vi.stubGlobal("fetch", fetch);
    Object.assign(state, { teams: [TEAM], activeTeamId: "team-1", teamResources: [item("t", { workspace_id: "team-1", source: "team", body: "旧" })] });
    show("launcher");
    control('.launcher-detail [data-action="copy-resource"]').click();
    await vi.advanceTimersByTimeAsync(10);
    expect(fetch.mock.calls[0]![0]).toBe("http://127.0.0.1:8080/api/v1/playbooks/t");
    expect(clipboard).toEqual([]);
    expect(state.notice).toMatchObject({ text: "无法使用 Team 内容：你已不再是成员", type: "error" });

    fetch.mockImplementation(async (_url: string) => new Response(JSON.stringify({ id: "t", title: "新", body: "新正文" })));
    control('.launcher-detail [data-action="copy-resource"]').click();
    await vi.advanceTimersByTimeAsync(10);
    expect(clipboard).toEqual(["新正文"]);
    expect(state.notice?.text).toBe("已在线校验 Team 权限并复制到剪贴板。");
  });
});

describe("inserting", () => {
  it("inserts in one step where the host can, and records the use", async () => {
    const calls = useHost({ desktop_insert_into_previous_app: () => ({ automatic: true }) });
    show("launcher");
    control('.launcher-detail [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.command === "desktop_insert_into_previous_app").map((c) => c.args)).toEqual([
      { text: state.resources[0]!.body },
    ]);
    expect(state.notice).toMatchObject({ text: "已插入到刚才使用的应用；内容尚未发送。", type: "success" });
    expect(state).toMatchObject({ insertBusy: false, pendingInsertResource: null });
    expect(state.resources[0]!.lastUsedAt).toEqual(expect.any(String));
  });

  it("shows the host's refusal, and ignores a second click while the first request runs", async () => {
    let refuse!: (error: Error) => void;
    const calls = useHost({
      desktop_insert_into_previous_app: () => new Promise((_, reject) => (refuse = reject)),
    });
    show("launcher");
    control('.launcher-detail [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.insertBusy).toBe(true);
    control('.launcher-detail [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    refuse(new Error("主窗口不可用，无法准备插入。"));
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.command === "desktop_insert_into_previous_app")).toHaveLength(1);
    expect(state.notice).toMatchObject({ text: "主窗口不可用，无法准备插入。", type: "error" });
    expect(state).toMatchObject({ insertBusy: false, insertArmed: false, pendingInsertResource: null });
    expect(state.resources[0]!.lastUsedAt).toBeUndefined();
  });

  // Not shown by the window shortcut, Lumeno does not know where the user
  // came from: the text waits for Ctrl+Shift+V in the field instead.
  it("arms the insertion shortcut when the host refuses the one-step insertion", async () => {
    const calls = useHost({
      desktop_insert_into_previous_app: () => Promise.reject(new Error("当前系统暂不支持一键插入，请使用复制。")),
      desktop_arm_insert: () => ({ shortcut: "CmdOrCtrl+Shift+V", expires_in_seconds: 20 }),
    });
    show("launcher");
    control('.launcher-detail [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.command === "desktop_arm_insert").map((c) => c.args)).toEqual([
      { text: state.resources[0]!.body },
    ]);
    expect(state.notice).toMatchObject({ text: "请在要写入的输入框中按 Ctrl+Shift+V（20 秒内有效）。", type: "info" });
    expect(state).toMatchObject({ insertBusy: false, insertArmed: true, pendingInsertResource: { id: "a", team: false } });
    handleInsertResult({ ok: true, message: "已插入到当前输入框；内容尚未发送。" });
    expect(state).toMatchObject({ insertArmed: false, pendingInsertResource: null });
    expect(state.resources[0]!.lastUsedAt).toEqual(expect.any(String));
  });

  it("shows the host's refusal to arm, such as a session without global shortcuts", async () => {
    useHost({
      desktop_insert_into_previous_app: () => Promise.reject(new Error("当前系统暂不支持一键插入，请使用复制。")),
      desktop_arm_insert: () => Promise.reject(new Error("全局快捷键不可用，可能已被其他应用占用；请使用复制。")),
    });
    show("launcher");
    control('.launcher-detail [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.notice).toMatchObject({ text: "全局快捷键不可用，可能已被其他应用占用；请使用复制。", type: "error" });
    expect(state).toMatchObject({ insertBusy: false, insertArmed: false, pendingInsertResource: null });
  });

  it("says how much was typed when the focus moved or Esc stopped the typing", async () => {
    useHost({
      desktop_insert_into_previous_app: () => ({ automatic: false, interruption: "focus_moved", typed: 3, total: 8, message: "…" }),
    });
    show("launcher");
    control('.launcher-detail [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.notice).toMatchObject({ text: "焦点已切换，已输入 3/8 个字符，其余内容未发送。", type: "warning" });
    expect(state.resources[0]!.lastUsedAt).toBeUndefined();

    state.insertArmed = true;
    handleInsertResult({ ok: false, interruption: "cancelled", typed: 0, total: 5, message: "…" });
    expect(state.notice).toMatchObject({ text: "已取消输入，已输入 0/5 个字符，其余内容未发送。", type: "warning" });
    expect(state.insertArmed).toBe(false);
  });

  it("keeps the item pending when the host answers without inserting, until the result event", async () => {
    useHost({ desktop_insert_into_previous_app: () => ({}) });
    show("launcher");
    control('.launcher-detail [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.notice).toMatchObject({ text: "插入未完成，请使用复制后手动粘贴。", type: "warning" });
    expect(state.pendingInsertResource).toEqual({ id: "a", team: false });
    handleInsertResult({ ok: true });
    expect(state.notice).toMatchObject({ text: "已插入到当前输入框；内容尚未发送。", type: "success" });
    expect(state.pendingInsertResource).toBeNull();
    expect(state.resources[0]!.lastUsedAt).toEqual(expect.any(String));
  });

  it.each([
    [{ ok: false }, "插入失败，请使用复制后手动粘贴。", "warning"],
    [undefined, "插入失败，请使用复制后手动粘贴。", "warning"],
    [{ ok: false, message: "插入已超时" }, "插入已超时", "warning"],
    [{ ok: true, message: "<b>已写入</b>" }, "<b>已写入</b>", "success"],
  ])("reports the result event %j", (payload, text, type) => {
    state.insertArmed = true;
    state.pendingInsertResource = { id: "a", team: false };
    show("home");
    handleInsertResult(payload);
    expect(state).toMatchObject({ insertArmed: false, pendingInsertResource: null, notice: { text, type } });
    expect(control(".notice-text").textContent).toBe(text);
    expect(state.resources[0]!.lastUsedAt === undefined).toBe(type !== "success");
  });
});
