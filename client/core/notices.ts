// One notice at a time. Ids make an expiry timer harmless once a newer
// notice has replaced the one it was started for.
import { asTask, render } from "./render";
import { state, type NoticeType } from "./state";

export const NOTICE_DURATION_MS = 4200;

let noticeSequence = 0;

// A notice that expires after NOTICE_DURATION_MS.
export function setNotice(text: string, type: NoticeType = "info"): void {
  const id = setStickyNotice(text, type);
  render();
  setTimeout(
    asTask(() => {
      if (state.notice?.id !== id) return;
      state.notice = null;
      render();
    }),
    NOTICE_DURATION_MS,
  );
}

export function dismissNotice(): void {
  state.notice = null;
  render();
}

// A notice that stays until dismissed, replaced or cleared by a navigation.
// The caller renders. Returns the notice id.
export function setStickyNotice(text: string, type: NoticeType): number {
  noticeSequence += 1;
  state.notice = { id: noticeSequence, text, type };
  return noticeSequence;
}
