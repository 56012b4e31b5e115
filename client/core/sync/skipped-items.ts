// Items of the service that the host will not store. A sync pass leaves them
// out and goes on; the user is told of each one once, in their language.
import { desktopI18n } from "../i18n";
import { setStickyNotice } from "../notices";

export interface SkippedItem {
  id: string;
  title: string;
  // The host's refusal, in English: never shown as it is.
  error: string;
}

const TOO_LARGE = "playbook payload is too large";
// The host's refusals of one item's record; any other host failure (the
// database's, say) fails the pass.
const ITEM_REFUSAL =
  /^(playbook field \w+ is required|playbook version cannot be negative|playbook payload is too large|serialize playbook: |snapshot item workspace mismatch)/;

const REASON_TOO_LARGE = "超过本机可保存的大小（300,000 字节）";
const REASON_MALFORMED = "服务端返回的内容格式不符";
const UNTITLED = "无标题内容";

// Items skipped in passes since the user was last told, and every item told
// of, by workspace and id.
const untold = new Map<string, SkippedItem>();
const told = new Set<string>();

// The host's text when `error` is its refusal of one item, else null.
export function itemRefusal(error: unknown): string | null {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return ITEM_REFUSAL.test(text) ? text : null;
}

export function noteSkippedItems(workspaceId: string, items: readonly SkippedItem[]): void {
  for (const item of items) {
    const key = `${workspaceId}\n${item.id}`;
    if (!told.has(key)) untold.set(key, item);
  }
}

// Posts one sticky notice for the items not told of yet; the caller renders.
export function reportSkippedItems(): void {
  if (untold.size === 0) return;
  const sentences = [...untold.values()].map((item) =>
    desktopI18n.t("sync.itemSkipped", {
      title: item.title || item.id || desktopI18n.staticText(UNTITLED),
      reason: desktopI18n.staticText(item.error === TOO_LARGE ? REASON_TOO_LARGE : REASON_MALFORMED),
    }),
  );
  for (const key of untold.keys()) told.add(key);
  untold.clear();
  setStickyNotice(sentences.join(" "), "warning");
}
