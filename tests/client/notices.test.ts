import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { NOTICE_DURATION_MS, setNotice, setStickyNotice } from "../../client/core/notices";
import { setRenderer } from "../../client/core/render";
import { taskEnded } from "./support/task";
import { itemRefusal, noteSkippedItems, reportSkippedItems } from "../../client/core/sync/skipped-items";
import { state } from "../../client/core/state";
import { resetState } from "./support/state";

describe("notices", () => {
  const renders = vi.fn();

  beforeEach(() => {
    vi.useFakeTimers();
    resetState();
    renders.mockClear();
    setRenderer(renders);
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows a notice at once and clears it with a render after 4200 ms", async () => {
    setNotice("已复制。", "success");
    await taskEnded();
    expect(state.notice).toMatchObject({ text: "已复制。", type: "success" });
    expect(renders).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(NOTICE_DURATION_MS - 1);
    expect(state.notice).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(state.notice).toBeNull();
    expect(renders).toHaveBeenCalledTimes(2);
  });

  it("defaults to the info type", () => {
    setNotice("提示");
    expect(state.notice?.type).toBe("info");
  });

  it("keeps a newer notice when the replaced one's timer fires; the newer one lasts its own 4200 ms", () => {
    setNotice("第一条");
    vi.advanceTimersByTime(3000);
    setNotice("第二条", "warning");
    const second = state.notice;
    vi.advanceTimersByTime(1200);
    expect(state.notice).toBe(second);
    vi.advanceTimersByTime(NOTICE_DURATION_MS - 1200 - 1);
    expect(state.notice).toBe(second);
    vi.advanceTimersByTime(1);
    expect(state.notice).toBeNull();
  });

  it("leaves a sticky notice in place, and an earlier timer does not clear it", () => {
    setNotice("会过期");
    const id = setStickyNotice("同步失败", "warning");
    vi.advanceTimersByTime(10 * NOTICE_DURATION_MS);
    expect(state.notice).toEqual({ id, text: "同步失败", type: "warning" });
  });

  it("hands out increasing ids", () => {
    const first = setStickyNotice("a", "info");
    const second = setStickyNotice("b", "info");
    expect(second).toBeGreaterThan(first);
  });
});

describe("items a sync pass skipped", () => {
  const locale = desktopI18n.locale;

  beforeEach(() => {
    resetState();
    desktopI18n.setLocale("zh-CN");
  });

  afterEach(() => {
    desktopI18n.setLocale(locale);
  });

  it("tells of each skipped item once, by title (or id), with a reason in the user's language", () => {
    noteSkippedItems("ws", [
      { id: "a", title: "周报", error: "playbook payload is too large" },
      { id: "b", title: "", error: "snapshot item workspace mismatch" },
    ]);
    reportSkippedItems();
    expect(state.notice).toMatchObject({
      type: "warning",
      text:
        "“周报”无法保存到本机，已跳过：超过本机可保存的大小（300,000 字节）。 " +
        "“b”无法保存到本机，已跳过：服务端返回的内容格式不符。",
    });

    // Already told: nothing new to say, in either language.
    state.notice = null;
    desktopI18n.setLocale("en-US");
    noteSkippedItems("ws", [{ id: "a", title: "周报", error: "playbook payload is too large" }]);
    reportSkippedItems();
    expect(state.notice).toBeNull();
    noteSkippedItems("ws", [{ id: "", title: "", error: "playbook field id is required" }]);
    reportSkippedItems();
    expect(state.notice).toMatchObject({
      text: "“Untitled item” could not be stored on this device and was skipped: the server sent it in a form this device cannot store.",
    });
  });

  it("takes only the host's refusals of an item as reasons to skip it", () => {
    const refusals = [
      "playbook field updated_at is required",
      "playbook version cannot be negative",
      "playbook payload is too large",
      "serialize playbook: invalid UTF-8",
      "snapshot item workspace mismatch",
    ];
    for (const text of refusals) expect(itemRefusal(new Error(text)), text).toBe(text);
    for (const text of ["store playbook: database is locked", "服务端暂时不可用", ""]) {
      expect(itemRefusal(new Error(text)), text).toBeNull();
    }
  });
});
