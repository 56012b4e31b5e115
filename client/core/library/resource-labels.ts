// Texts the views show for items. Fixed Chinese texts reach English through
// the post-render pass; catalog texts are already in the locale in force.
import { desktopI18n } from "../i18n";
import type { Resource } from "./resource-record";
import { isTeamResource } from "./resource-selection";

export function kindShortLabel(kind: unknown): string {
  return desktopI18n.t(kind === "content_skill" ? "kind.content_skill" : "kind.prompt");
}

export function kindLabel(kind: unknown): string {
  const description = desktopI18n.t(kind === "content_skill" ? "kind.content_skillDescription" : "kind.promptDescription");
  return `${kindShortLabel(kind)} · ${description}`;
}

export function sourceLabel(item: Pick<Resource, "source" | "workspace_id" | "sample">): string {
  if (item.source === "server") return "服务端模板";
  if (isTeamResource(item)) return "Team 已发布内容";
  if (item.sample) return "示例";
  return "个人";
}

export function resourceIcon(item: { kind?: unknown }): string {
  return item.kind === "content_skill" ? "W" : "I";
}

export function formatDate(value: unknown): string {
  if (typeof value !== "string" || value === "" || Number.isNaN(Date.parse(value))) return "刚刚";
  return desktopI18n.formatDate(value, { month: "numeric", day: "numeric" });
}
