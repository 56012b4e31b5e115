// One notice at a time. Ids make an expiry timer harmless once a newer
// notice has replaced the one it was started for.
import { asTask, render } from "./render";
import { state, type NoticeAction, type NoticeType } from "./state";

export const NOTICE_DURATION_MS = 4200;

let noticeSequence = 0;

// A notice that expires after NOTICE_DURATION_MS, or `durationMs` for one
// whose action (such as an undo) is open only that long.
export function setNotice(
  text: string,
  type: NoticeType = "info",
  { action, durationMs = NOTICE_DURATION_MS }: { action?: NoticeAction; durationMs?: number } = {},
): void {
  const id = setStickyNotice(text, type, action);
  render();
  setTimeout(
    asTask(() => {
      if (state.notice?.id !== id) return;
      state.notice = null;
      render();
    }),
    durationMs,
  );
}

export function dismissNotice(): void {
  state.notice = null;
  render();
}

// A notice that stays until dismissed, replaced or cleared by a navigation.
// The caller renders. Returns the notice id.
export function setStickyNotice(text: string, type: NoticeType, action?: NoticeAction): number {
  noticeSequence += 1;
  state.notice = action ? { id: noticeSequence, text, type, action } : { id: noticeSequence, text, type };
  return noticeSequence;
}
