import { describe, expect, it } from "vitest";

import { extractVariables, renderTemplate } from "../../client/core/library/placeholders";
import {
  cleanPromptLine,
  extractPromptMetadata,
  inferPromptKind,
  shortenPromptText,
} from "../../client/core/library/prompt-metadata";

describe("extractVariables", () => {
  it.each([
    ["blanks around the name do not change it", "{{ 客户问题 }} 与 {{客户问题}}", ["客户问题"]],
    ["names in order of first appearance", "{{b}} {{a}} {{b}}", ["b", "a"]],
    ["braces with only blanks make no variable", "{{   }} {{}}", []],
    ["a brace inside the name makes no variable", "{{a{b}} {{c}d}}", []],
    ["inner blanks stay part of the name", "{{待检查的 Prompt}}", ["待检查的 Prompt"]],
    ["the shortest run ends at the first closing pair", "{{a}}b}}", ["a"]],
  ])("%s", (_case, body, names) => {
    expect(extractVariables(body)).toEqual(names);
  });
});

describe("renderTemplate", () => {
  it("replaces every placeholder with a value and leaves the others exactly as written", () => {
    const body = "{{a}} 和 {{ a }}，{{ b }} 和 {{b}}";
    expect(renderTemplate(body, { a: "甲" })).toBe("甲 和 甲，{{ b }} 和 {{b}}");
  });

  it("takes an empty text as a value and never scans inserted values again", () => {
    expect(renderTemplate("[{{a}}][{{b}}]", { a: "", b: "{{a}}" })).toBe("[][{{a}}]");
  });

  it("does not take names from the object prototype", () => {
    expect(renderTemplate("{{constructor}}", {})).toBe("{{constructor}}");
  });
});

describe("cleanPromptLine", () => {
  it.each([
    ["## 标题", "标题"],
    ["- 列表项", "列表项"],
    ["• 圆点", "圆点"],
    ["3、 第三步", "第三步"],
    ["12) 编号", "编号"],
    ["Prompt: 帮我总结 {{内容}}", "帮我总结"],
    ["  指令 ：  改写   这段话 ", "改写 这段话"],
    ["-没有空白的横线", "-没有空白的横线"],
    ["PROMPT - 大写标签", "大写标签"],
  ])("%j → %j", (line, cleaned) => {
    expect(cleanPromptLine(line)).toBe(cleaned);
  });
});

describe("inferPromptKind", () => {
  it.each([
    ["two numbered lines", "1. 收集\n2. 整理", "content_skill"],
    ["two bullet lines", "  - 甲\n* 乙", "content_skill"],
    ["one numbered line only", "1. 只有一步\n普通说明", "prompt"],
    ["a marker without a blank after it", "1.甲\n2.乙", "prompt"],
    ["a process word", "请按顺序处理", "content_skill"],
    ["先 and 再 within 30 characters, across a line break", "先读一遍\n再改写", "content_skill"],
    ["先 and 再 too far apart", `先${"字".repeat(31)}再`, "prompt"],
    ["a plain instruction", "把这段话翻译成英文", "prompt"],
  ])("%s", (_case, body, kind) => {
    expect(inferPromptKind(body)).toBe(kind);
  });
});

describe("shortenPromptText", () => {
  it("returns a short text with its whitespace collapsed", () => {
    expect(shortenPromptText("  甲  乙\n丙 ", 48)).toBe("甲 乙 丙");
  });

  it("cuts before the last punctuation mark when it stands beyond 55 % of the limit", () => {
    const text = `${"字".repeat(80)}，${"尾".repeat(100)}`;
    expect(shortenPromptText(text, 140)).toBe(`${"字".repeat(80)}…`);
  });

  it("cuts at the limit when the last mark stands at or before 55 % of it", () => {
    const text = `${"字".repeat(77)}。${"尾".repeat(100)}`;
    expect(shortenPromptText(text, 140)).toBe(`${"字".repeat(77)}。${"尾".repeat(62)}…`);
  });

  it("counts UTF-16 code units", () => {
    const text = "😀".repeat(30);
    expect(shortenPromptText(text, 48)).toBe(`${"😀".repeat(24)}…`);
  });
});

describe("extractPromptMetadata", () => {
  it("gives empty metadata for a blank body", () => {
    expect(extractPromptMetadata(" \n ")).toEqual({ title: "", description: "", kind: "prompt", tags: [], variables: [] });
  });

  it("takes a Markdown heading as the title, without its marks", () => {
    const metadata = extractPromptMetadata("请帮我处理\n\n# 周报生成器\n\n根据 {{本周工作}} 写一份周报。");
    expect(metadata.title).toBe("周报生成器");
    expect(metadata.description).toBe("请帮我处理");
  });

  it("names a one-line labelled prompt after its sentence", () => {
    expect(extractPromptMetadata("Prompt: 帮我把会议记录整理成要点 {{会议记录}}")).toEqual({
      title: "帮我把会议记录整理成要点",
      description: "用于帮我把会议记录整理成要点",
      kind: "prompt",
      tags: ["提示词"],
      variables: ["会议记录"],
    });
  });

  it("skips lines too short to name the item", () => {
    const metadata = extractPromptMetadata("{{x}}\n我\n整理客户反馈");
    expect(metadata.title).toBe("整理客户反馈");
    expect(metadata.description).toBe("我 整理客户反馈");
  });

  it("takes the description from the first paragraph that is not fenced code", () => {
    const metadata = extractPromptMetadata("```js\ncode\n```\n\n## 第二段\n  说明\t文字");
    expect(metadata.description).toBe("第二段 说明 文字");
  });

  it("falls back to the untitled name when no line can name the item", () => {
    expect(extractPromptMetadata("{{输入}}").title).toBe("未命名 Prompt");
  });

  it("keeps at most four tags, in rule order", () => {
    const metadata = extractPromptMetadata("润色文章，调试代码，分析数据，翻译成英文，回复客户，设计界面");
    expect(metadata.tags).toEqual(["写作", "编程", "分析", "翻译"]);
  });

  it("matches the case-insensitive tag words in any case", () => {
    expect(extractPromptMetadata("DEBUG this ui PROMPT").tags).toEqual(["编程", "设计", "提示词"]);
  });
});
