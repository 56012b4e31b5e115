import { describe, expect, it } from "vitest";

import { errorMessage, requestError, responsePayload } from "../../client/core/platform/request-error";

describe("request errors", () => {
  it.each([
    ["an empty body", "", {}],
    ["a body that is not JSON", "<html>", {}],
    ["a JSON value that is not a record", "[1]", {}],
    ["a record", '{"message":"m"}', { message: "m" }],
  ])("reads %s as %j", async (_case, body, payload) => {
    expect(await responsePayload(new Response(body, { status: 500 }))).toEqual(payload);
  });

  it("fails a 500 without a body with the status in the message", () => {
    const error = requestError(new Response(null, { status: 500 }), {});
    expect(error).toMatchObject({ message: "请求失败（500）", status: 500, code: undefined, payload: {} });
  });

  it("takes the service's message and code and keeps the whole body", () => {
    const payload = { message: "服务端已有更新的版本。", code: "VERSION_CONFLICT", current: { id: "a" } };
    const error = requestError(new Response(null, { status: 409 }), payload);
    expect(error).toMatchObject({ message: payload.message, status: 409, code: "VERSION_CONFLICT", payload });
  });

  it.each([
    ["a text", "  主机错误 ", "主机错误"],
    ["a blank text", "  ", "兜底"],
    ["an Error", new Error(" 出错了 "), "出错了"],
    ["a record with error", { error: "read system credential: locked" }, "read system credential: locked"],
    ["a blank message before error", { message: " ", error: "后备" }, "后备"],
    ["nothing usable", { code: 1 }, "兜底"],
    ["null", null, "兜底"],
  ])("shows %s", (_case, error, text) => {
    expect(errorMessage(error, "兜底")).toBe(text);
  });

  it("falls back to the sign-in failure text", () => {
    expect(errorMessage(undefined)).toBe("登录失败，请重试。");
  });
});
