// The sync queue beside the account menu: how many changes wait to reach the
// service, and each with what became of it, a retry of them all and a
// discard per change. Shown only while changes wait.
import { desktopI18n } from "../core/i18n";
import { isRefused, type OutboxRecord } from "../core/sync/outbox";
import { state } from "../core/state";
import { closeSyncQueue, queuedChangeTitle, refusalReason } from "../core/sync/queue-menu";
import { html, type Markup } from "./markup";

// What became of the change, in words the user reads.
function queuedChangeState(record: OutboxRecord): string {
  if (isRefused(record)) return desktopI18n.t("queue.refused", { reason: refusalReason(record) });
  if (record.status === "in_flight") return desktopI18n.t("queue.unconfirmed");
  if (record.lastError) return desktopI18n.t("queue.retrying", { reason: desktopI18n.staticText(record.lastError) });
  return desktopI18n.t("queue.waiting");
}

function queuedAt(record: OutboxRecord): string {
  if (Number.isNaN(Date.parse(record.createdAt))) return "";
  return desktopI18n.formatDate(record.createdAt, { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

function queuedChangeRow(record: OutboxRecord): Markup {
  return html`<li class="sync-queue-row${isRefused(record) ? " refused" : ""}">
    <strong class="resource-title">${queuedChangeTitle(record)}</strong>
    <span class="sync-queue-state">${queuedChangeState(record)}</span>
    <time datetime="${record.createdAt}">${queuedAt(record)}</time>
    <button type="button" class="text-button sync-queue-discard" data-action="discard-queued-change" data-id="${record.id}">放弃此修改</button>
  </li>`;
}

export function syncQueueMarkup(): Markup {
  const records = state.queuedChanges;
  if (records.length === 0) return html``;
  const count = desktopI18n.countText("queue.count", records.length);
  const open = state.syncQueueOpen;
  const busy = state.syncState === "syncing";
  return html`<div class="sync-queue">
    <button type="button" id="sync-queue-toggle" class="sync-queue-toggle" data-action="toggle-sync-queue" aria-expanded="${open ? "true" : "false"}" aria-controls="sync-queue-menu">${count}</button>
    ${open &&
    html`<section id="sync-queue-menu" class="sync-queue-menu" aria-label="同步队列">
      <div class="sync-queue-head">
        <strong>${count}</strong>
        <button type="button" class="text-button" data-action="retry-sync-queue"${busy && html` disabled`}>重试</button>
      </div>
      <ul class="sync-queue-list">
        ${records.map(queuedChangeRow)}
      </ul>
    </section>`}
  </div>`;
}

// A click outside the open sync queue closes it. The path is the one the
// click took when it happened: a control inside the queue may already have
// been replaced by the render pass its own action started.
export function closeSyncQueueOnOutsideClick(event: Event): void {
  if (!state.syncQueueOpen) return;
  const inside = event.composedPath().some((target) => target instanceof Element && target.classList.contains("sync-queue"));
  if (!inside) closeSyncQueue();
}
