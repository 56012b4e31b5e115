// The document's keyboard shortcuts. The first rule that applies wins.
import { getResource } from "../core/library/resource-selection";
import { state } from "../core/state";
import { closeSyncQueue } from "../core/sync/queue-menu";
import { captureWindowShortcut } from "../core/settings/window-shortcut";
import { copyResource } from "./handover";
import { moveLauncherSelection, openLauncherSelection } from "./launcher-control";
import { openLauncherFromShortcut, returnFromLauncher } from "./navigation";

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
  if (event.key === "Escape" && state.view === "launcher") {
    event.preventDefault();
    returnFromLauncher();
    return;
  }
  if (withCommandKey(event) && key === "c") {
    // Selected text on the page, or in a field, is the user's to copy.
    const textSelected = window.getSelection()?.isCollapsed === false;
    if (!state.selectedId || !getResource(state.selectedId) || isTextField(focused) || textSelected) return;
    event.preventDefault();
    void copyResource(state.selectedId);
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
