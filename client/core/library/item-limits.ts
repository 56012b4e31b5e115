// The limits a personal item keeps so that both the service and this device's
// store accept it. An item over one of them would be refused on every sync
// pass, so the editor checks them before anything is stored.
import { desktopI18n } from "../i18n";
import { compactJson } from "../sync/outbox";
import type { Resource } from "./resource-record";

// The service's content rules (characters are UTF-16 code units, as the
// service counts them), and the host store's ceiling on one item's compact
// JSON in UTF-8 bytes.
export const ITEM_LIMITS = {
  title: 160,
  description: 2000,
  body: 200_000,
  variables: 200,
  variableName: 100,
  tags: 32,
  tag: 64,
  storedBytes: 300_000,
} as const;

function variableName(variable: unknown): string {
  const name = (variable as { name?: unknown } | null)?.name;
  return typeof name === "string" ? name : "";
}

export type LimitedContent = Pick<Resource, "title" | "description" | "body" | "variables" | "tags">;

// The text naming the first limit the item exceeds, in the user's language;
// null when it keeps them all.
export function itemLimitExceeded(resource: LimitedContent): string | null {
  const t = desktopI18n.t;
  if (resource.title.length > ITEM_LIMITS.title) return t("limits.title", { max: ITEM_LIMITS.title });
  if ((resource.description ?? "").length > ITEM_LIMITS.description) {
    return t("limits.description", { max: ITEM_LIMITS.description });
  }
  if (resource.body.length > ITEM_LIMITS.body) return t("limits.body", { max: ITEM_LIMITS.body });
  const variables = resource.variables ?? [];
  if (variables.length > ITEM_LIMITS.variables) return t("limits.variables", { max: ITEM_LIMITS.variables });
  const longName = variables.map(variableName).find((name) => name.length > ITEM_LIMITS.variableName);
  if (longName !== undefined) {
    return t("limits.variableName", { max: ITEM_LIMITS.variableName, name: `${longName.slice(0, 20)}…` });
  }
  const tags = resource.tags ?? [];
  if (tags.length > ITEM_LIMITS.tags) return t("limits.tags", { max: ITEM_LIMITS.tags });
  if (tags.some((tag) => String(tag).length > ITEM_LIMITS.tag)) return t("limits.tag", { max: ITEM_LIMITS.tag });
  const bytes = new TextEncoder().encode(compactJson(resource)).length;
  if (bytes > ITEM_LIMITS.storedBytes) return t("limits.storedBytes", { max: ITEM_LIMITS.storedBytes });
  return null;
}
