// The document's keyboard shortcuts. The first rule that applies wins.
import { getResource } from "../core/library/resource-selection";
import { teamTabOf } from "../core/navigation";
import { runRequestedPass } from "../core/render";
import { state } from "../core/state";
import { closeSyncQueue } from "../core/sync/queue-menu";
import { captureWindowShortcut } from "../core/settings/window-shortcut";
import { showTeamTab } from "../core/teams/active-team";
import { copyResource } from "./handover";
import { focusLauncherSelection, launcherSelectedItem, moveLauncherSelection, openLauncherSelection } from "./launcher-control";
import { openLauncherFromShortcut, returnFromCreate, returnFromDetail, returnFromLauncher } from "./navigation";

function isTextField(element: Element | null): boolean {
  return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement;
}

// Where the launcher's arrow keys and Enter act: the search field, or no
// control at all. A focused button keeps Enter for itself.
function launcherKeysApply(element: Element | null): boolean {
  return element === null || element === document.body || (element as HTMLElement).id === "launcher-search";
}

function withCommandKey(event: KeyboardEvent): boolean {
  return event.ctrlKey || event.metaKey;
}

// Text the user has selected, on the page or in a field: Ctrl+C is theirs.
function textSelected(focused: Element | null): boolean {
  const inField =
    (focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement) &&
    focused.selectionStart !== focused.selectionEnd;
  return inField || window.getSelection()?.isCollapsed === false;
}

// The item Ctrl+C copies: in the launcher the selected row's, also from the
// search field; elsewhere the open item's, unless a field has the focus.
function itemToCopy(focused: Element | null): string | null {
  if (textSelected(focused)) return null;
  if (state.view === "launcher") return launcherSelectedItem()?.id ?? null;
  if (isTextField(focused) || !state.selectedId || !getResource(state.selectedId)) return null;
  return state.selectedId;
}

const TAB_KEYS: Readonly<Record<string, (at: number, count: number) => number>> = {
  ArrowLeft: (at, count) => (at - 1 + count) % count,
  ArrowRight: (at, count) => (at + 1) % count,
  Home: () => 0,
  End: (_at, count) => count - 1,
};

// The Team tabs are one Tab stop: the arrow keys, Home and End choose a tab,
// and the focus goes with it.
function moveTeamTab(event: KeyboardEvent, focused: Element | null): boolean {
  const move = TAB_KEYS[event.key];
  if (!move || !(focused instanceof HTMLElement) || !focused.matches('.team-tabs [role="tab"]')) return false;
  const tabs = [...document.querySelectorAll<HTMLElement>('.team-tabs [role="tab"]')];
  const target = tabs[move(tabs.indexOf(focused), tabs.length)];
  if (!target) return false;
  event.preventDefault();
  showTeamTab(teamTabOf(target.dataset.tab) ?? "content");
  runRequestedPass();
  document.getElementById(target.id)?.focus();
  return true;
}

// Esc leaves what the user opened, as its close or back button would.
function leaveOnEscape(): boolean {
  const menu = document.querySelector<HTMLDetailsElement>("details.account-menu[open]");
  if (menu) {
    menu.open = false;
    menu.querySelector<HTMLElement>("summary")?.focus();
    return true;
  }
  const back = { launcher: returnFromLauncher, detail: returnFromDetail, create: returnFromCreate }[
    state.view as string
  ];
  back?.();
  return back !== undefined;
}

export function handleWindowKeydown(event: KeyboardEvent): void {
  // The settings view is capturing a new window shortcut: every key is its.
  // A capture left behind by navigating away does not hold other views' keys.
  if (state.windowShortcutCapturing && state.view === "settings") {
    captureWindowShortcut(event);
    return;
  }
  if (!state.user) return;
  // Keys that an input method is composing with (Esc cancels, Enter commits) are not ours.
  if (event.isComposing) return;
  const key = event.key.toLowerCase();
  const focused = document.activeElement;

  if (withCommandKey(event) && key === "k") {
    event.preventDefault();
    openLauncherFromShortcut();
    return;
  }
  if (event.key === "Escape" && state.syncQueueOpen) {
    event.preventDefault();
    closeSyncQueue();
    document.getElementById("sync-queue-toggle")?.focus();
    return;
  }
  if (event.key === "Escape" && leaveOnEscape()) {
    event.preventDefault();
    return;
  }
  if (withCommandKey(event) && key === "c") {
    const id = itemToCopy(focused);
    if (id === null) return;
    event.preventDefault();
    void copyResource(id);
    return;
  }
  if (moveTeamTab(event, focused)) return;
  if (
    event.key === "Tab" && !event.shiftKey && state.view === "launcher" &&
    (focused as HTMLElement | null)?.id === "launcher-search" && focusLauncherSelection()
  ) {
    event.preventDefault();
    return;
  }
  if (state.view !== "launcher" || withCommandKey(event) || event.altKey || !launcherKeysApply(focused)) return;
  if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    event.preventDefault();
    moveLauncherSelection(event.key === "ArrowDown" ? 1 : -1);
  } else if (event.key === "Enter") {
    event.preventDefault();
    openLauncherSelection();
  }
}
