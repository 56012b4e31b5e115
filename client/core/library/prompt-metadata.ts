// Names a new item from its body: title, description, kind, tags and
// variables. Lengths count UTF-16 code units.
import { extractVariables, removePlaceholders } from "./placeholders";
import type { ResourceKind } from "./resource-record";

export interface PromptMetadata {
  title: string;
  description: string;
  kind: ResourceKind;
  tags: string[];
  variables: string[];
}

export const UNTITLED_PROMPT = "未命名 Prompt";
const TITLE_MAX_LENGTH = 48;
const DESCRIPTION_MAX_LENGTH = 140;
const MAX_TAGS = 4;

const TAG_RULES: readonly { tag: string; pattern: RegExp }[] = [
  { tag: "写作", pattern: /写作|改写|润色|文案|文章|标题/ },
  { tag: "编程", pattern: /代码|程序|编程|API|debug|函数|脚本/i },
  { tag: "分析", pattern: /分析|总结|评估|比较|数据|研究/ },
  { tag: "翻译", pattern: /翻译|英文|中文|语言|本地化/ },
  { tag: "客服", pattern: /客服|回复|客户|售后/ },
  { tag: "设计", pattern: /设计|界面|UI|视觉|交互/i },
  { tag: "提示词", pattern: /prompt|提示词|指令/i },
];

const SENTENCE_MARKS = ["。", "！", "？", ".", "!", "?", "，", ",", "、", "；", ";"];

function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

function lines(text: string): string[] {
  return text.split(/\r?\n/);
}

export function cleanPromptLine(line: string): string {
  const withoutMarker = line.replace(/^\s*(?:#{1,6}\s*|[-*•]\s+|\d+[.)、]\s*)/, "");
  const withoutLabel = withoutMarker.replace(/^\s*(?:prompt|提示词|指令)\s*[:：-]\s*/i, "");
  return collapseWhitespace(removePlaceholders(withoutLabel));
}

export function inferPromptKind(body: string): ResourceKind {
  const stepLines = lines(body).filter((line) => /^\s*(?:\d+[.)、]|[-*•])\s+/.test(line)).length;
  if (stepLines >= 2) return "content_skill";
  if (/步骤|流程|检查清单|按顺序|然后|最后|逐项|每次/.test(body)) return "content_skill";
  if (/先[\s\S]{0,30}再/.test(body)) return "content_skill";
  return "prompt";
}

export function shortenPromptText(value: string, maxLength: number): string {
  const text = collapseWhitespace(value);
  if (text.length <= maxLength) return text;
  const head = text.slice(0, maxLength);
  const lastMark = Math.max(...SENTENCE_MARKS.map((mark) => head.lastIndexOf(mark)));
  const end = lastMark > Math.floor(maxLength * 0.55) ? lastMark : maxLength;
  return `${text.slice(0, end).trim()}…`;
}

function firstParagraph(text: string): string {
  for (const block of text.split(/\n\s*\n/)) {
    const paragraph = collapseWhitespace(block);
    if (paragraph !== "" && !paragraph.startsWith("```")) return paragraph;
  }
  return "";
}

export function extractPromptMetadata(body: string): PromptMetadata {
  const text = body.trim();
  if (text === "") return { title: "", description: "", kind: "prompt", tags: [], variables: [] };

  const filled = lines(text)
    .map((line) => line.trim())
    .filter((line) => line !== "");
  const heading = filled.find((line) => /^#{1,6}\s/.test(line));
  const candidate = cleanPromptLine(heading ?? filled.find((line) => cleanPromptLine(line).length >= 2) ?? "");
  const title = shortenPromptText(candidate || UNTITLED_PROMPT, TITLE_MAX_LENGTH);

  const summary = cleanPromptLine(firstParagraph(text).replace(/^#{1,6}\s*/, ""));
  const description = shortenPromptText(summary !== "" && summary !== title ? summary : `用于${title}`, DESCRIPTION_MAX_LENGTH);

  return {
    title,
    description,
    kind: inferPromptKind(text),
    tags: TAG_RULES.filter((rule) => rule.pattern.test(text))
      .map((rule) => rule.tag)
      .slice(0, MAX_TAGS),
    variables: extractVariables(text),
  };
}
