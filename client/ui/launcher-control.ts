// The launcher's arrow keys and Enter that the key hints promise.
import { openResourceDetail, selectLauncherResult } from "../core/navigation";
import { runRequestedPass } from "../core/render";
import type { Resource } from "../core/library/resource-record";
import { filteredResources } from "../core/library/resource-selection";
import { launcherSelection } from "./launcher";

// Moves the selection by `step` rows, stopping at either end.
export function moveLauncherSelection(step: 1 | -1): void {
  const results = filteredResources();
  if (results.length === 0) return;
  const current = launcherSelection(results);
  const index = Math.min(Math.max(results.indexOf(current!) + step, 0), results.length - 1);
  selectLauncherResult(results[index]!.id);
  // The row to bring into view is on the page the selection's pass draws.
  runRequestedPass();
  document.querySelector(".launcher-result.selected")?.scrollIntoView({ block: "nearest" });
}

// The item Enter opens and Ctrl+C copies.
export function launcherSelectedItem(): Resource | null {
  return launcherSelection(filteredResources());
}

// Tab from the search goes on to the selected row, not through the hints.
export function focusLauncherSelection(): boolean {
  const row = document.querySelector<HTMLElement>(".launcher-result.selected");
  row?.focus();
  return row !== null;
}

export function openLauncherSelection(): void {
  const selected = launcherSelection(filteredResources());
  if (selected) openResourceDetail(selected.id, "launcher");
}
