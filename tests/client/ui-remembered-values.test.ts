import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { handleInsertResult } from "../../client/core/library/handover";
import { isSecretVariableName, loadRememberedValues } from "../../client/core/library/remembered-values";
import { state } from "../../client/core/state";
import { control, installHost, item, key, page, show, startSignedIn, texts, typeInto, type HostAnswer } from "./support/ui-app";

describe("secret-looking variable names", () => {
  it.each([
    ["密码", true],
    ["数据库密码", true],
    ["口令", true],
    ["API 密钥", true],
    ["访问令牌", true],
    ["Password", true],
    ["db_passwd", true],
    ["client-SECRET", true],
    ["accessToken", true],
    ["key", true],
    ["api key", true],
    ["api_key", true],
    ["API-Key", true],
    ["apiKey", true],
    ["APIKey", true],
    ["KEY2", true],
    ["api_keys", true],
    ["keyword", false],
    ["monkey", false],
    ["keyboard_layout", false],
    ["Keynote", false],
    ["客户", false],
    ["语气", false],
    ["", false],
  ])("%j → %s", (name, secret) => {
    expect(isSecretVariableName(name)).toBe(secret);
  });
});

let clipboard: string[];

function useHost(stored: Record<string, Record<string, string>>, answers: Record<string, HostAnswer> = {}) {
  return installHost({
    local_db_upsert_playbook: () => null,
    local_db_list_remembered_values: () => JSON.stringify(stored),
    local_db_remember_values: () => null,
    local_db_forget_values: () => null,
    ...answers,
  });
}

function fields(): Record<string, string> {
  return Object.fromEntries(
    [...page().querySelectorAll<HTMLTextAreaElement>("#use-form textarea")].map((field) => [field.name, field.value]),
  );
}

function openFromLauncher(): void {
  show("launcher");
  control("#launcher-search").focus();
  key({ key: "Enter" });
  expect(state).toMatchObject({ view: "detail", selectedId: "a" });
}

beforeEach(() => {
  vi.useFakeTimers();
  startSignedIn();
  clipboard = [];
  const writeText = vi.fn(async (text: string) => void clipboard.push(text));
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  state.resources = [
    item("a", { title: "客户回复", body: "给{{客户}}回复：{{内容}}（{{api_key}}）", updatedAt: "2026-03-03T00:00:00Z" }),
    item("b", { title: "周报", body: "总结 {{周}}", updatedAt: "2026-03-02T00:00:00Z" }),
  ];
});

afterEach(() => {
  vi.useRealTimers();
  delete window.lumenoHost;
});

describe("remembered values in the detail view", () => {
  it("fills in the values last used when Enter opens the item from the launcher, editable, and says so", async () => {
    useHost({ a: { 客户: "张三", 内容: "<b>已发货</b>\n明天到" } });
    await loadRememberedValues();
    openFromLauncher();
    expect(fields()).toEqual({ 客户: "张三", 内容: "<b>已发货</b>\n明天到", api_key: "" });
    expect(texts(".remembered-values span")).toEqual(["已填入上次使用的值，可以修改。"]);
    expect(texts('[data-action="forget-remembered-values"]')).toEqual(["清除记住的值"]);
    expect(texts(".secret-mark")).toEqual(["不会记住"]);
    expect(page().querySelectorAll("textarea.remembered").length).toBe(2);

    desktopI18n.setLocale("en-US");
    show("detail");
    expect(texts(".remembered-values span")).toEqual(["Filled in with the values last used; you can change them."]);
    expect(texts('[data-action="forget-remembered-values"]')).toEqual(["Clear remembered values"]);
    expect(texts(".secret-mark")).toEqual(["Not remembered"]);
    desktopI18n.setLocale("zh-CN");
    show("detail");

    // Another item has nothing remembered.
    control('[data-action="back-from-detail"]').click();
    control('[data-action="select-resource"][data-id="b"]').click();
    control('[data-action="open-detail"]').click();
    expect(fields()).toEqual({ 周: "" });
    expect(page().querySelector(".remembered-values")).toBeNull();
  });

  it("remembers the values used by a copy, leaving out secret names, and offers them next time", async () => {
    const calls = useHost({});
    await loadRememberedValues();
    openFromLauncher();
    expect(page().querySelector(".remembered-values")).toBeNull();
    const form = control("#use-form");
    typeInto(form.querySelector<HTMLTextAreaElement>('[name="客户"]')!, "李四");
    typeInto(form.querySelector<HTMLTextAreaElement>('[name="内容"]')!, "退款");
    typeInto(form.querySelector<HTMLTextAreaElement>('[name="api_key"]')!, "sk-123");
    control('#use-form button[type="submit"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(clipboard).toEqual(["给李四回复：退款（sk-123）"]);
    expect(calls.filter((c) => c.command === "local_db_remember_values").map((c) => c.args)).toEqual([
      { playbookId: "a", valuesJson: JSON.stringify({ 客户: "李四", 内容: "退款" }) },
    ]);
    // The form keeps what was typed, secret included, for another use now.
    expect(fields()).toEqual({ 客户: "李四", 内容: "退款", api_key: "sk-123" });

    control('[data-action="back-from-detail"]').click();
    openFromLauncher();
    expect(fields()).toEqual({ 客户: "李四", 内容: "退款", api_key: "" });
  });

  it("remembers the values of an armed insertion once it is done", async () => {
    const calls = useHost({}, {
      desktop_insert_into_previous_app: () => Promise.reject(new Error("当前系统暂不支持一键插入，请使用复制。")),
      desktop_arm_insert: () => ({}),
    });
    await loadRememberedValues();
    openFromLauncher();
    for (const field of page().querySelectorAll<HTMLTextAreaElement>("#use-form textarea")) typeInto(field, `值${field.name}`);
    control('#use-form [data-action="insert-resource"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.some((c) => c.command === "local_db_remember_values")).toBe(false);
    handleInsertResult({ ok: true });
    expect(calls.filter((c) => c.command === "local_db_remember_values").map((c) => c.args)).toEqual([
      { playbookId: "a", valuesJson: JSON.stringify({ 客户: "值客户", 内容: "值内容" }) },
    ]);
  });

  it("forgets the item's values from the detail view and empties the fields they filled", async () => {
    const calls = useHost({ a: { 客户: "张三" }, b: { 周: "第 3 周" } });
    await loadRememberedValues();
    openFromLauncher();
    control('[data-action="forget-remembered-values"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.command === "local_db_forget_values").map((c) => c.args)).toEqual([{ playbookId: "a" }]);
    expect(fields()).toEqual({ 客户: "", 内容: "", api_key: "" });
    expect(page().querySelector(".remembered-values")).toBeNull();
    expect(state.notice).toMatchObject({ text: "已清除记住的值。", type: "success" });
    expect(Object.keys(state.rememberedValues)).toEqual(["b"]);
  });

  it("keeps the values and says so when the store cannot forget them", async () => {
    useHost({ a: { 客户: "张三" } }, { local_db_forget_values: () => Promise.reject(new Error("forget remembered values: disk I/O error")) });
    await loadRememberedValues();
    openFromLauncher();
    control('[data-action="forget-remembered-values"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.notice).toMatchObject({ text: "无法清除记住的值，请重试。", type: "error" });
    expect(fields().客户).toBe("张三");
  });
});

describe("the remembered-values setting", () => {
  it("is on by default; switched off it forgets every value and neither records nor offers any, until switched on", async () => {
    const calls = useHost({ a: { 客户: "张三" } });
    await loadRememberedValues();
    show("settings");
    const toggle = control('[data-action="set-remember-values"]') as HTMLInputElement;
    expect(toggle.checked).toBe(true);
    toggle.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.command === "local_db_forget_values").map((c) => c.args)).toEqual([{}]);
    expect((control('[data-action="set-remember-values"]') as HTMLInputElement).checked).toBe(false);

    openFromLauncher();
    expect(fields().客户).toBe("");
    expect(texts(".form-note")).toEqual(["只在本次使用中保留，不会自动保存变量值。"]);
    expect(page().querySelector(".secret-mark")).toBeNull();
    typeInto(control('#use-form [name="客户"]') as HTMLTextAreaElement, "李四");
    control('#use-form button[type="submit"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.some((c) => c.command === "local_db_remember_values")).toBe(false);

    // The choice is the account's: its next start reads it and asks the
    // store for nothing; another account keeps its own.
    calls.length = 0;
    await loadRememberedValues();
    expect(state.rememberValues).toBe(false);
    expect(calls).toEqual([]);
    state.user = { id: "u2" };
    await loadRememberedValues();
    expect(state).toMatchObject({ rememberValues: true, rememberedValues: { a: { 客户: "张三" } } });
    state.user = { id: "u1" };
    await loadRememberedValues();

    show("settings");
    control('[data-action="set-remember-values"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.rememberValues).toBe(true);
    await loadRememberedValues();
    expect(state.rememberedValues).toEqual({ a: { 客户: "张三" } });
  });

  it("clears every value of the account from the settings view", async () => {
    const calls = useHost({ a: { 客户: "张三" }, b: { 周: "第 3 周" } });
    await loadRememberedValues();
    show("settings");
    control('[data-action="forget-all-remembered-values"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.command === "local_db_forget_values").map((c) => c.args)).toEqual([{}]);
    expect(state.rememberedValues).toEqual({});
    expect(state.rememberValues).toBe(true);
    expect(state.notice).toMatchObject({ text: "已清除记住的值。", type: "success" });
  });
});
