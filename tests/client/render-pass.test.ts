import { beforeEach, describe, expect, it, vi } from "vitest";
import { asTask, render, setRenderer } from "../../client/core/render";
import { taskEnded } from "./support/task";

const passes = vi.fn();

beforeEach(() => {
  passes.mockClear();
  setRenderer(passes);
});

describe("render passes", () => {
  it("draws once for all the requests of one task, after the task's own code", async () => {
    render();
    render();
    render();
    expect(passes).not.toHaveBeenCalled();
    await taskEnded();
    expect(passes).toHaveBeenCalledTimes(1);
    render();
    await taskEnded();
    expect(passes).toHaveBeenCalledTimes(2);
  });

  it("has drawn what an entry point asked for when it returns, once", () => {
    const handler = asTask(() => {
      render();
      render();
    });
    handler();
    expect(passes).toHaveBeenCalledTimes(1);
  });

  it("still draws when the entry point throws", () => {
    const failing = asTask(() => {
      render();
      throw new Error("handler failed");
    });
    expect(failing).toThrow("handler failed");
    expect(passes).toHaveBeenCalledTimes(1);
  });
});
