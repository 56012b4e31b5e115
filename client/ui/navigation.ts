// The shell's side of navigation: the core operations of core/navigation,
// with the focus moved to where the user goes on, and what a visit through a
// `data-view` control reloads.
import { leaveCreate, leaveDetail, leaveLauncher, openLauncher, openSamples, openView } from "../core/navigation";
import { asTask, runRequestedPass } from "../core/render";
import { openSearchForShownWindow } from "../core/settings/shortcut-opens-search";
import type { View } from "../core/state";
import { viewReload } from "./views";

const LAUNCHER_SEARCH = "#launcher-search";

// Focus moves after the render that drew the element, on the next turn.
export function focusAfterRender(selector: string): void {
  setTimeout(() => {
    const element = document.querySelector(selector);
    if (element instanceof HTMLElement) element.focus();
  }, 0);
}

// The launcher opens with its search field focused.
function focusLauncherSearch(view: View): void {
  if (view === "launcher") focusAfterRender(LAUNCHER_SEARCH);
}

// A control with `data-view`.
export function switchView(target: View): void {
  openView(target);
  focusLauncherSearch(target);
  viewReload(target)?.();
}

// Ctrl/Cmd+K from any view.
export function openLauncherFromShortcut(): void {
  openLauncher();
  focusAfterRender(LAUNCHER_SEARCH);
}

export function returnFromDetail(): void {
  focusLauncherSearch(leaveDetail());
}

export function returnFromCreate(): void {
  focusLauncherSearch(leaveCreate());
}

export function returnFromLauncher(): void {
  focusLauncherSearch(leaveLauncher());
}

export function viewSamples(): void {
  openSamples();
  focusAfterRender(LAUNCHER_SEARCH);
}

// `desktop-window-shown`: the window came up for its shortcut. The launcher's
// field takes the keys at once (the pass is already drawn), its text selected
// so that typing replaces the last query.
export const searchOnWindowShown = asTask((payload: unknown): void => {
  if (!openSearchForShownWindow(payload)) return;
  runRequestedPass();
  const search = document.querySelector(LAUNCHER_SEARCH);
  if (!(search instanceof HTMLInputElement)) return;
  search.focus();
  search.select();
});
