import { describe, expect, it } from "vitest";

import { memberText } from "../../client/core/platform/json-member";

describe("memberText", () => {
  // Each text's "items" value, cut as written, must parse to what JSON.parse
  // gives for the member.
  it.each([
    ["compact", '{"items":[{"id":"a","n":1}],"cursor":3}', '[{"id":"a","n":1}]'],
    ["blanks everywhere", ' {\n "cursor" : 3 ,\t"items" :\r\n [ 1 , 2 ] \n} ', "[ 1 , 2 ]"],
    ["a name spelled with an escape", '{"\\u0069tems":[1]}', "[1]"],
    ["the last of repeated names", '{"items":[1],"items":[2]}', "[2]"],
    [
      "an earlier member holding the name, brackets and quotes",
      '{"x":{"items":[9],"s":"]}\\"items\\":[8]"},"items":[]}',
      "[]",
    ],
    ["a string ending in escaped backslashes", '{"a":"c:\\\\","items":["\\\\\\"]"]}', '["\\\\\\"]"]'],
    ["scalars before it", '{"a":-1.5e3,"b":true,"c":null,"items":[{}]}', "[{}]"],
    ["a scalar value", '{"items":12.5e-1}', "12.5e-1"],
    ["a scalar last", '{"items":false}', "false"],
    ["a string value", '{"items":"[]"}', '"[]"'],
    ["non-ASCII text", '{"title":"周报 \u200f","items":["🙂","{"]}', '["🙂","{"]'],
  ])("%s", (_name, json, expected) => {
    const text = memberText(json, "items");
    expect(text).toBe(expected);
    expect(JSON.parse(text!)).toEqual((JSON.parse(json) as { items: unknown }).items);
  });

  it("answers undefined without the member", () => {
    expect(memberText("{}", "items")).toBeUndefined();
    expect(memberText('{"cursor":1,"nested":{"items":[]}}', "items")).toBeUndefined();
  });
});
