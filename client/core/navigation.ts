// Moving between views: the view switch, the launcher, the create editor,
// opening and selecting items, and going back to where a view was entered
// from. Each operation changes `state` and renders; the shell moves the focus.
import { NAVIGATION_VIEWS, type NavigationView } from "./constants";
import { emptyCreateDraft, hasCreateDraftContent, normalizeCreateDraft } from "./library/create-draft";
import { setNotice } from "./notices";
import { pageSide } from "./page";
import { markOnboardingDone } from "./settings/preferences";
import { render } from "./render";
import { beginEdit, endEditMode } from "./library/create-draft-storage";
import { getResource, isCuratable, isTeamResource } from "./library/resource-selection";
import { seedSamples } from "./library/resources";
import { state, type NavigationContext, type TeamTab, type View } from "./state";
import { loadTeamWorkspace } from "./teams/workspace";
import { resetActiveTeamState } from "./teams/active-team";

export function isNavigationView(view: unknown): view is NavigationView {
  return (NAVIGATION_VIEWS as readonly unknown[]).includes(view);
}

const TEAM_TABS: readonly TeamTab[] = ["content", "members", "invitations", "installations", "audit"];

export function teamTabOf(value: unknown): TeamTab | null {
  return TEAM_TABS.includes(value as TeamTab) ? (value as TeamTab) : null;
}

const HOME: NavigationContext = { view: "home" };

function teamsContext(activeTeamId: string, teamTab: string): NavigationContext {
  return { view: "teams", activeTeamId, teamTab };
}

export function navigationContext(view: View = state.view): NavigationContext {
  switch (view) {
    case "launcher":
      return {
        view: "launcher",
        query: state.query,
        selectedId: state.selectedId,
        activeTeamId: state.activeTeamId,
        teamTab: state.teamTab,
      };
    case "teams":
      return { view: "teams", activeTeamId: state.activeTeamId, teamTab: state.teamTab };
    case "templates":
      return { view: "templates", selectedTemplateId: state.selectedTemplateId };
    default:
      return { view: "home" };
  }
}

// Where the launcher returns to when it was not entered through a recorded
// context: the Team it was opened over, else home.
export function launcherParentContext(): NavigationContext {
  const route = state.view === "create" ? state.createEntry : state.view === "detail" ? state.detailEntry : null;
  if (route?.view === "launcher") {
    return route.activeTeamId ? teamsContext(route.activeTeamId, route.teamTab || "content") : HOME;
  }
  return state.activeTeamId ? teamsContext(state.activeTeamId, state.teamTab) : HOME;
}

// The detail view's back target: its entry, else the Team of a Team item, else home.
export function detailBackContext(): NavigationContext {
  if (state.detailEntry) return state.detailEntry;
  const item = state.selectedId ? getResource(state.selectedId) : undefined;
  return item && isTeamResource(item) ? teamsContext(state.activeTeamId, state.teamTab) : HOME;
}

// A control with `data-view`.
export function openView(target: View): void {
  pageSide().captureCreateForm();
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
}

// Ctrl/Cmd+K from any view, returning to `entry`. The notice stays.
export function openLauncher(entry: NavigationContext = launcherParentContext()): void {
  state.launcherEntry = entry;
  state.detailEntry = null;
  state.createEntry = null;
  state.view = "launcher";
  state.query = "";
  state.selectedId = null;
  render();
}

// Where the user is, including an item's page or the editor, with their own
// way back: what the launcher opened by the window shortcut returns to.
// Other views (settings, help) count as the launcher's usual parent.
export function currentContext(): NavigationContext {
  if (state.view === "detail" && state.selectedId) {
    return { view: "detail", selectedId: state.selectedId, entry: state.detailEntry };
  }
  if (state.view === "create") return { view: "create", entry: state.createEntry };
  return isNavigationView(state.view) ? navigationContext() : launcherParentContext();
}

// A view a recorded context can name.
export function isContextView(view: unknown): view is NavigationContext["view"] {
  return isNavigationView(view) || view === "detail" || view === "create";
}

// Shows a recorded context (home for anything else) and answers the view shown.
export function restoreNavigationContext(context: NavigationContext | null | undefined): View {
  const target: NavigationContext = context && isContextView(context.view) ? context : { view: "home" };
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
    case "detail":
      // An item gone meanwhile leaves for home before the pass draws.
      state.selectedId = target.selectedId;
      state.detailEntry = target.entry;
      state.launcherEntry = null;
      break;
    case "create":
      // The draft and the edit under way were kept as they were.
      state.createEntry = target.entry;
      state.launcherEntry = null;
      break;
  }

  state.view = target.view;
  render();
  if (reloadTeamId) void loadTeamWorkspace(reloadTeamId);
  return target.view;
}

export function leaveDetail(): View {
  return restoreNavigationContext(detailBackContext());
}

// Leaving an edit leads back to the item's page, if the item is still there.
export function leaveCreate(): View {
  const editedId = state.editing?.id;
  if (editedId && getResource(editedId)) {
    pageSide().captureCreateForm();
    const entry = state.createEntry;
    endEditMode();
    state.selectedId = editedId;
    state.detailEntry = entry;
    state.createEntry = null;
    state.view = "detail";
    render();
    return "detail";
  }
  endEditMode();
  return restoreNavigationContext(state.createEntry);
}

export function leaveLauncher(): View {
  return restoreNavigationContext(state.launcherEntry ?? launcherParentContext());
}

// Opens the detail view of an item; an unknown id does nothing.
export function openResourceDetail(id: string, origin: View = state.view): void {
  if (!getResource(id)) return;
  state.selectedId = id;
  // Taken after the selection, so a launcher origin remembers this item.
  state.detailEntry = navigationContext(origin);
  state.createEntry = null;
  state.launcherEntry = null;
  state.view = "detail";
  render();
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

// The launcher's arrow keys: `id` is one of its results.
export function selectLauncherResult(id: string): void {
  state.selectedId = id;
  render();
}

// A detail whose item is gone (deleted by a sync, revoked with its Team, or
// a stale id) shows home instead. Runs before each render pass draws.
export function leaveMissingDetail(): void {
  if (state.view !== "detail" || (state.selectedId && getResource(state.selectedId))) return;
  state.detailEntry = null;
  state.view = "home";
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
}

// Opening the editor leaves the Team workspace: this editor makes personal
// items only. A draft with content is kept, whatever kind is asked for.
export function openCreate(kind: unknown = "prompt"): void {
  pageSide().captureCreateForm();
  endEditMode();
  state.createEntry = navigationContext();
  state.detailEntry = null;
  state.launcherEntry = null;
  resetActiveTeamState();
  state.createDraft = hasCreateDraftContent(state.createDraft)
    ? normalizeCreateDraft(state.createDraft)
    : emptyCreateDraft(kind);
  state.createKind = state.createDraft.kind;
  state.view = "create";
  render();
}

// The editor on an item of the user's own library, with its unfinished edit
// if it has one. Back and save lead to the item's page, whose own way back
// stays as it was.
export function openEdit(id: string): void {
  const item = getResource(id);
  if (!item || !isCuratable(item)) return;
  pageSide().captureCreateForm();
  state.createEntry = state.detailEntry;
  state.detailEntry = null;
  state.launcherEntry = null;
  beginEdit(item);
  state.view = "create";
  render();
}

// The item the create editor has just stored, in the detail view whose back
// step leads where the editor was entered from.
export function openCreatedResource(id: string): void {
  state.selectedId = id;
  state.detailEntry = state.createEntry ?? { view: "home" };
  state.createEntry = null;
  state.launcherEntry = null;
  state.view = "detail";
  // Shown now, not when a sync pass that may already be running ends.
  render();
}
