import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { NOTICE_DURATION_MS, setNotice, setStickyNotice } from "../../client/core/notices";
import { setRenderer } from "../../client/core/render";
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

  it("shows a notice at once and clears it with a render after 4200 ms", () => {
    setNotice("已复制。", "success");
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
