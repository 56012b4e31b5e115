// The strip along the window's foot with the one notice, under every view.
// The notice is spoken through its own live region (./announcements), not
// as it is drawn.
import { state } from "../core/state";
import { html, type Markup } from "./markup";

export function noticeMarkup(): Markup {
  return html`<div class="notice-area">${noticeContent()}</div>`;
}

function noticeContent(): Markup | null {
  const notice = state.notice;
  if (!notice) return null;
  return html`<div class="notice toast-notice ${notice.type}">
    <span class="notice-text">${notice.text}</span>${notice.action &&
    html`<button type="button" class="text-button notice-action" data-action="${notice.action.name}">${notice.action.label}</button>`}
    <button type="button" class="icon-button" data-action="dismiss-notice" aria-label="关闭提示">×</button>
  </div>`;
}
