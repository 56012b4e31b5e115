// The shell's navigation steps: the view switch of `data-view` controls, the
// launcher shortcut, going back to a recorded context, and selecting items.
import { openResourceDetail } from "../core/navigation";
import { markOnboardingDone } from "../core/preferences";
import { render } from "../core/render";
import { getResource } from "../core/resource-selection";
import { seedSamples } from "../core/resources";
import { setNotice } from "../core/notices";
import { state, type NavigationContext, type View } from "../core/state";
import { resetActiveTeamState } from "../core/teams";
import { loadTeamWorkspace } from "../core/team-workspace";
import { saveCreateDraftFromForm } from "./create-form";
import { detailBackContext, isNavigationView, launcherParentContext, teamTabOf } from "./navigation-context";
import { viewReload } from "./views";

const LAUNCHER_SEARCH = "#launcher-search";

// Focus moves after the render that drew the element, on the next turn.
export function focusAfterRender(selector: string): void {
  setTimeout(() => {
    const element = document.querySelector(selector);
    if (element instanceof HTMLElement) element.focus();
  }, 0);
}

// A control with `data-view`.
export function switchView(target: View): void {
  saveCreateDraftFromForm();
  if (target === "launcher") {
    // Taken while the entries of the page being left are still in place.
    state.launcherEntry = launcherParentContext();
    state.query = "";
    state.selectedId = null;
  } else {
    state.launcherEntry = null;
  }
  state.detailEntry = null;
  state.createEntry = null;
  if (target === "home" || target === "templates") resetActiveTeamState();
  state.view = target;
  state.notice = null;
  render();
  if (target === "launcher") focusAfterRender(LAUNCHER_SEARCH);
  viewReload(target)?.();
}

// Ctrl/Cmd+K from any view. The notice stays.
export function openLauncherFromShortcut(): void {
  state.launcherEntry = launcherParentContext();
  state.detailEntry = null;
  state.createEntry = null;
  state.view = "launcher";
  state.query = "";
  state.selectedId = null;
  render();
  focusAfterRender(LAUNCHER_SEARCH);
}

export function restoreNavigationContext(context: NavigationContext | null | undefined): void {
  const target: NavigationContext = context && isNavigationView(context.view) ? context : { view: "home" };
  state.detailEntry = null;
  state.createEntry = null;
  state.notice = null;
  let reloadTeamId: string | null = null;

  switch (target.view) {
    case "home":
      resetActiveTeamState();
      state.selectedId = null;
      state.launcherEntry = null;
      break;
    case "launcher": {
      state.query = target.query ?? "";
      state.selectedId = target.selectedId ?? null;
      const teamId = target.activeTeamId;
      if (teamId) {
        state.activeTeamId = teamId;
        state.teamTab = teamTabOf(target.teamTab) ?? "content";
        if (state.teamResources.length === 0 || state.teamResources.some((item) => item.workspace_id !== teamId)) {
          reloadTeamId = teamId;
        }
        state.launcherEntry = { view: "teams", activeTeamId: teamId, teamTab: state.teamTab };
      } else {
        resetActiveTeamState();
        state.launcherEntry = { view: "home" };
      }
      break;
    }
    case "templates":
      resetActiveTeamState();
      state.selectedId = null;
      if (target.selectedTemplateId) state.selectedTemplateId = target.selectedTemplateId;
      state.launcherEntry = null;
      break;
    case "teams":
      // A Team that is no longer listed leaves the open Team as it is.
      if (target.activeTeamId && state.teams.some((team) => team.id === target.activeTeamId)) {
        state.activeTeamId = target.activeTeamId;
      }
      state.teamTab = teamTabOf(target.teamTab) ?? teamTabOf(state.teamTab) ?? "content";
      state.selectedId = null;
      state.launcherEntry = null;
      break;
  }

  state.view = target.view;
  render();
  if (target.view === "launcher") focusAfterRender(LAUNCHER_SEARCH);
  if (reloadTeamId) void loadTeamWorkspace(reloadTeamId);
}

export function returnFromDetail(): void {
  restoreNavigationContext(detailBackContext());
}

export function returnFromCreate(): void {
  restoreNavigationContext(state.createEntry);
}

export function returnFromLauncher(): void {
  restoreNavigationContext(state.launcherEntry ?? launcherParentContext());
}

// In the home and Teams views a row opens the item; elsewhere (the launcher)
// it only becomes the selection.
export function selectResource(id: string): void {
  if (!getResource(id)) return;
  if (state.view === "home" || state.view === "teams") {
    openResourceDetail(id, state.view);
    return;
  }
  state.selectedId = id;
  render();
}

const FIRST_SAMPLE_ID = "sample-prompt-optimizer";

// The sample items, opened in the launcher with the first one selected.
export function openSamples(): void {
  seedSamples();
  markOnboardingDone();
  state.createEntry = null;
  state.detailEntry = null;
  state.launcherEntry = { view: "home" };
  state.selectedId = FIRST_SAMPLE_ID;
  state.query = "";
  state.view = "launcher";
  setNotice("已打开示例：提示词优化器。你可以先查看结构，再填写变量或复制。", "info");
  focusAfterRender(LAUNCHER_SEARCH);
}
