// The two built-in sample items, shown when the user asks for examples.
// They are never written to the local database.
import type { Resource } from "./resource-record";

const SAMPLE_UPDATED_AT = "2026-08-27T08:00:00.000Z";

export const SAMPLE_RESOURCES: readonly Resource[] = Object.freeze([
  {
    id: "sample-prompt-optimizer",
    kind: "prompt",
    favorite: true,
    sample: true,
    title: "提示词优化器",
    description: "把一个模糊想法整理成清晰、可复用的 AI Prompt。",
    tags: ["提示词", "优化"],
    body: [
      "请把下面的原始想法改写成可直接交给 AI 使用的 Prompt。",
      "",
      "请补齐：",
      "1. 角色与任务",
      "2. 必要的上下文",
      "3. 约束条件",
      "4. 输出格式",
      "5. 一个简短示例",
      "",
      "原始想法：",
      "{{原始想法}}",
    ].join("\n"),
    updatedAt: SAMPLE_UPDATED_AT,
  },
  {
    id: "sample-prompt-review",
    kind: "content_skill",
    favorite: false,
    sample: true,
    title: "提示内容结构检查",
    description: "用固定清单检查提示内容是否完整、明确且容易复用。",
    tags: ["提示词", "检查"],
    body: [
      "请按以下清单检查这段 Prompt，并给出可执行的修改建议：",
      "1. 目标是否清楚；",
      "2. 角色、上下文和约束是否完整；",
      "3. 输入变量是否明确；",
      "4. 输出格式是否可验证；",
      "5. 是否存在歧义或不必要的内容。",
      "",
      "待检查的 Prompt：",
      "{{待检查的 Prompt}}",
    ].join("\n"),
    updatedAt: SAMPLE_UPDATED_AT,
  },
]);
