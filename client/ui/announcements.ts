// What a screen reader speaks without being asked: the notice, the sync
// state and the launcher's result count, nothing else. Every render pass
// rebuilds the page, so the page itself is not live (it would be read again
// on every key); these three are live regions of the start document,
// present before their text changes, and each is written only when what it
// says has changed. They say the texts the page shows, as translated.
import { state } from "../core/state";

function say(regionId: string, text: string, again = false): void {
  const region = document.getElementById(regionId);
  if (!region || (!again && region.textContent === text)) return;
  region.textContent = text;
}

function shownText(root: ParentNode, selector: string): string {
  return root.querySelector(selector)?.textContent?.replace(/\s+/g, " ").trim() ?? "";
}

// A notice is spoken once, when it appears; the same text in a newer notice
// (a second copy) is spoken again.
let spokenNotice: number | null = null;

function announceNotice(root: ParentNode): void {
  const id = state.notice?.id ?? null;
  if (id === spokenNotice) return;
  spokenNotice = id;
  say("announce-notice", shownText(root, ".toast-notice .notice-text"), true);
}

// A sync pass shows "syncing" for a moment every time it runs: only the
// state it ends in is spoken.
function announceSync(root: ParentNode): void {
  const status = root.querySelector(".account-menu > summary .save-status");
  if (status?.classList.contains("syncing")) return;
  say("announce-sync", shownText(root, ".account-menu > summary .sync-label"));
}

// The launcher's list heading and count ("搜索结果 3 条"), after a render or a keystroke.
export function announceResults(root: ParentNode): void {
  const heading = shownText(root, "#launcher-results-title");
  say("announce-results", heading && `${heading} ${shownText(root, ".result-count")}`);
}

export function announce(root: ParentNode): void {
  announceNotice(root);
  announceSync(root);
  announceResults(root);
}
