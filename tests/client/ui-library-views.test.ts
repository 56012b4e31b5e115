import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setNotice } from "../../client/core/notices";
import { SAMPLE_RESOURCES } from "../../client/core/library/samples";
import { state } from "../../client/core/state";
import type { CatalogItem } from "../../client/core/library/template-catalog";
import { control, installHost, item, page, show, startSignedIn, texts, typeInto } from "./support/ui-app";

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
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.lumenoHost;
});

const day = (n: number) => `2026-03-${String(n).padStart(2, "0")}T00:00:00Z`;

describe("home", () => {
  it("greets a user with only the samples with the getting-started card, the samples and the optimizer as favourite", () => {
    state.resources = SAMPLE_RESOURCES.map((sample) => ({ ...sample }));
    show("home");
    expect(texts(".getting-started h3")).toEqual(["还没有自己的内容"]);
    expect(texts(".getting-started button")).toEqual(["创建第一条内容", "查看示例"]);
    expect(texts(".resource-row .resource-title")).toEqual(["提示词优化器", "提示内容结构检查"]);
    expect(texts(".favorite-card .resource-title")).toEqual(["提示词优化器"]);
    expect(texts(".favorite-card .badge")).toEqual(["示例"]);
  });

  it("lists the five items used or updated last, and a copy moves an older item to the top", async () => {
    state.resources = [1, 2, 3, 4, 5, 6].map((n) => item(`i${n}`, { title: `第${n}条`, updatedAt: day(n) }));
    show("home");
    expect(page().querySelector(".getting-started")).toBeNull();
    expect(texts(".resource-row .resource-title")).toEqual(["第6条", "第5条", "第4条", "第3条", "第2条"]);
    expect(page().querySelector("#home-favorites-title")).toBeNull();

    control('.resource-row[data-id="i2"]').click();
    control('[data-action="copy-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    control('[data-action="back-from-detail"]').click();
    expect(texts(".resource-row .resource-title")[0]).toBe("第2条");
  });

  it("shows at most three favourites in library order", () => {
    state.resources = [1, 2, 3, 4].map((n) => item(`f${n}`, { title: `收藏${n}`, favorite: true, updatedAt: day(n) }));
    show("home");
    expect(texts(".favorite-card .resource-title")).toEqual(["收藏1", "收藏2", "收藏3"]);
  });

  it("hides the quick-use panel for this account and brings it back from the recent heading", () => {
    show("home");
    expect(control("#quick-use-panel img").getAttribute("alt")).toBe("");
    expect(page().querySelector('[data-action="show-home-quick-use"]')).toBeNull();
    control('[data-action="hide-home-quick-use"]').click();
    expect(page().querySelector("#quick-use-panel")).toBeNull();
    expect(localStorage.getItem("lumeno.desktop.home-quick-use-collapsed.v1.u1")).toBe("1");
    expect(control('[data-action="show-home-quick-use"]').textContent).toBe("显示快速调用");
    control('[data-action="show-home-quick-use"]').click();
    expect(page().querySelector("#quick-use-panel")).not.toBeNull();
    expect(localStorage.getItem("lumeno.desktop.home-quick-use-collapsed.v1.u1")).toBeNull();
  });

  it("shows the empty recent list with a new item and the samples", () => {
    show("home");
    expect(texts(".home-section .empty-state h3")).toEqual(["还没有最近使用的内容"]);
    expect(texts(".home-section .empty-state button")).toEqual(["新建内容", "查看示例"]);
  });

  it("asks a pending account to verify its address, with busy texts while a request runs", () => {
    state.user = { id: "u1", email: "p<x>@example.com", account_state: "pending" };
    show("home");
    expect(control(".verification-banner p").textContent).toBe(
      "验证邮件已发送到 p<x>@example.com。验证前只能在当前设备使用 Personal，不能加入 Team 或跨设备登录。",
    );
    expect(texts(".verification-banner button")).toEqual(["重发验证邮件", "我已完成验证"]);
    state.authBusy = true;
    show("home");
    expect(texts(".verification-banner button")).toEqual(["正在发送…", "正在检查…"]);
    expect([...page().querySelectorAll<HTMLButtonElement>(".verification-banner button")].every((b) => b.disabled)).toBe(true);
    state.user = { id: "u1", email: "r@example.com", account_state: "registered" };
    show("home");
    expect(page().querySelector(".verification-banner")).toBeNull();
  });
});

function template(n: number, fields: Partial<CatalogItem> = {}): CatalogItem {
  return {
    id: `server-template-t${n}-v2`,
    templateId: `t${n}`,
    templateVersion: 2,
    kind: "prompt",
    title: `模板${n}`,
    description: "",
    body: `模板正文${n}`,
    tags: [],
    source: "server",
    sourceRepository: "",
    sourceUrl: "",
    sourceCommitSHA: "",
    sourceLicense: "",
    language: "",
    updatedAt: day(1),
    ...fields,
  };
}

describe("template catalog", () => {
  it("badges an entry without licence as reviewed and discloses internal sources", () => {
    state.templates = [template(1, { kind: "content_skill" })];
    show("templates");
    expect(texts(".template-card .badge")).toEqual(["工作方法 · v2 · reviewed"]);
    expect(control(".template-card .resource-icon").className).toBe("resource-icon green");
    expect(texts(".template-detail .badge")).toEqual(["工作方法", "服务端已发布 v2"]);
    expect(texts(".template-language")).toEqual(["内容语言: 未标注"]);
    expect(texts(".source-repository")).toEqual(["Lumeno"]);
    expect(control(".source-link").textContent).toBe("无外部来源链接");
    expect(control(".source-link").getAttribute("href")).toBe("#");
    expect(texts(".source-version")).toEqual(["commit internal · license internal"]);
  });

  it("links only web addresses from the source", () => {
    state.templates = [template(1, { sourceUrl: "javascript:alert(1)", sourceLicense: "MIT", language: "en" })];
    show("templates");
    expect(control(".source-link").getAttribute("href")).toBe("#");
    expect(control(".source-link").textContent).toBe("javascript:alert(1)");
    expect(texts(".template-language")).toEqual(["内容语言: English"]);
    state.templates = [template(1, { sourceUrl: "https://example.com/x?a=1&b=2" })];
    show("templates");
    expect(control(".source-link").getAttribute("href")).toBe("https://example.com/x?a=1&b=2");
    expect(control(".source-link").getAttribute("rel")).toBe("noopener noreferrer");
  });

  it("opens a source link in the system browser, and reports a refusal", async () => {
    const calls = installHost({ desktop_open_external: () => null });
    state.templates = [template(1, { sourceUrl: "https://example.com/x?a=1&b=2" })];
    show("templates");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    control(".source-link").dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(calls).toEqual([{ command: "desktop_open_external", args: { url: "https://example.com/x?a=1&b=2" } }]);

    installHost({ desktop_open_external: () => Promise.reject(new Error("system browser rejected the URL")) });
    control(".source-link").click();
    await vi.waitFor(() => expect(texts(".notice.error .notice-text")).toEqual(["system browser rejected the URL"]));
  });

  it("reads 同步中… on the disabled refresh button while the empty catalog loads", () => {
    state.templatesLoading = true;
    show("templates");
    const refresh = control('[data-action="refresh-templates"]') as HTMLButtonElement;
    expect([refresh.textContent, refresh.disabled]).toEqual(["同步中…", true]);
    expect(texts(".empty-state h3")).toEqual(["没有缓存的模板", "暂无服务端模板"]);
  });

  it("selects an entry, keeping the list's scroll position, and falls back to the first entry", () => {
    state.templates = [template(1), template(2), template(3)];
    state.selectedTemplateId = "gone";
    show("templates");
    expect(control(".template-card.selected").dataset.id).toBe("server-template-t1-v2");
    control(".template-list").scrollTop = 120;
    control('.template-card[data-id="server-template-t3-v2"]').click();
    expect(state.selectedTemplateId).toBe("server-template-t3-v2");
    expect(control("#template-detail-title").textContent).toBe("模板3");
    vi.runAllTimers();
    expect(control(".template-list").scrollTop).toBe(120);
  });

  it("keeps the list's scroll position over a render the user did not cause", () => {
    state.templates = [template(1), template(2), template(3)];
    show("templates");
    control(".template-list").scrollTop = 120;
    setNotice("同步完成", "success");
    expect(control(".template-list").scrollTop).toBe(120);
  });

  it("copies a template's body", async () => {
    state.templates = [template(1)];
    show("templates");
    control('[data-action="copy-template"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(clipboard).toEqual(["模板正文1"]);
    expect(state.notice).toMatchObject({ text: "模板正文已复制。", type: "success" });
  });
});

describe("detail", () => {
  it("draws one required field per distinct variable, and copies the filled-in text", async () => {
    state.resources = [item("a", { body: "目标：{{目标}}；再说一遍 {{ 目标 }}；语气 {{语气}}" })];
    state.selectedId = "a";
    show("detail");
    expect(texts("#use-form .variable-name")).toEqual(["目标", "语气"]);
    const fields = [...page().querySelectorAll<HTMLTextAreaElement>("#use-form textarea")];
    expect(fields.map((field) => [field.name, field.required, field.rows, field.placeholder])).toEqual([
      ["目标", true, 3, "输入 目标"],
      ["语气", true, 3, "输入 语气"],
    ]);
    expect(texts(".detail-meta > span:first-child")).toEqual(["变量 2 项"]);
    typeInto(fields[0]!, "<增长>");
    typeInto(fields[1]!, "");
    const form = control("#use-form") as HTMLFormElement;
    expect(form.checkValidity()).toBe(false);
    typeInto(fields[1]!, "正式");
    form.requestSubmit();
    await vi.advanceTimersByTimeAsync(0);
    expect(clipboard).toEqual(["目标：<增长>；再说一遍 <增长>；语气 正式"]);
  });

  it("checks the form before inserting, and inserts the filled-in text", async () => {
    const calls = installHost({ local_db_upsert_playbook: () => null, desktop_insert_into_previous_app: () => ({ automatic: true }) });
    state.resources = [item("a", { body: "{{目标}}!" })];
    state.selectedId = "a";
    show("detail");
    const form = control("#use-form") as HTMLFormElement;
    const report = vi.spyOn(form, "reportValidity");
    control('#use-form [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(report).toHaveBeenCalled();
    expect(calls.some((c) => c.command === "desktop_insert_into_previous_app")).toBe(false);
    typeInto(control("#use-field-0") as HTMLTextAreaElement, "上线");
    control('#use-form [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.command === "desktop_insert_into_previous_app").map((c) => c.args.text)).toEqual(["上线!"]);
  });

  it("offers direct use without variables, and labels a sample without a share form even with Teams", () => {
    state.teams = [{ id: "team-1", name: "运营组", role: "owner", member_count: 0, delete_after: "" }];
    state.resources = [{ ...SAMPLE_RESOURCES[0]!, body: "直接用" }];
    state.selectedId = "sample-prompt-optimizer";
    show("detail");
    expect(texts(".page-actions .badge")).toEqual(["示例内容"]);
    expect(texts(".no-variables h2")).toEqual(["可以直接使用"]);
    expect(texts(".no-variables button")).toEqual(["复制内容", "插入"]);
    expect(page().querySelector("#share-to-team-form")).toBeNull();
    expect(texts(".detail-kind")).toEqual(["普通指令 · 一次具体任务的提示内容 · 示例"]);
  });

  it("labels a Team item as online content, without a share form, and goes back to its Team", () => {
    state.teams = [{ id: "team-1", name: "运营组", role: "owner", member_count: 0, delete_after: "" }];
    Object.assign(state, { activeTeamId: "team-1", teamTab: "members" });
    state.teamResources = [item("t", { workspace_id: "team-1", source: "team", body: "{{x}}" })];
    state.selectedId = "t";
    show("detail");
    expect(texts(".page-actions .badge")).toEqual(["Team 在线内容"]);
    expect(texts("#use-form .form-note")).toEqual(["Team 内容会在复制前重新在线校验成员权限。"]);
    expect(page().querySelector("#share-to-team-form")).toBeNull();
    control('[data-action="back-from-detail"]').click();
    expect(state).toMatchObject({ view: "teams", activeTeamId: "team-1", teamTab: "members" });
  });

  it("shares a personal item into a Team, preselecting the Team that asks for a sensitive-content confirmation", () => {
    state.teams = [
      { id: "team-1", name: "运营组", role: "owner", member_count: 0, delete_after: "" },
      { id: "team-2", name: "<设计>", role: "admin", member_count: 0, delete_after: "" },
    ];
    state.resources = [item("a")];
    state.selectedId = "a";
    state.pendingSensitiveShare = { resourceId: "a", teamId: "team-2" };
    show("detail");
    expect(texts("#share-to-team-form option")).toEqual(["运营组 · 所有者", "<设计> · 管理员"]);
    expect((control('#share-to-team-form select[name="team_id"]') as HTMLSelectElement).value).toBe("team-2");
    const confirm = control('[data-action="confirm-sensitive-share"]');
    expect([confirm.dataset.id, confirm.dataset.teamId]).toEqual(["a", "team-2"]);
    expect(texts(".sensitive-warning strong")).toEqual(["检测到可能的敏感内容"]);
    state.teamBusy = true;
    show("detail");
    expect((control('#share-to-team-form button[type="submit"]') as HTMLButtonElement).disabled).toBe(true);
    expect((control('[data-action="confirm-sensitive-share"]') as HTMLButtonElement).disabled).toBe(true);
  });
});
