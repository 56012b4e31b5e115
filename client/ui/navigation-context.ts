// Where "back" leads: the contexts the shell derives from `state`, and the
// labels of back controls. Pure functions of `state`.
import { NAVIGATION_VIEWS, type NavigationView } from "../core/constants";
import { desktopI18n } from "../core/i18n";
import { getResource, isTeamResource } from "../core/resource-selection";
import { state, type NavigationContext, type TeamTab } from "../core/state";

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

const BACK_LABEL_KEYS: Readonly<Record<NavigationView, string>> = {
  home: "desktop.backHome",
  launcher: "desktop.backQuickSearch",
  templates: "desktop.backTemplates",
  teams: "desktop.backTeams",
};

export function navigationBackLabel(context: NavigationContext | null | undefined): string {
  const view = isNavigationView(context?.view) ? context.view : "home";
  return desktopI18n.t(BACK_LABEL_KEYS[view]);
}

// The label where a view shows it without its arrow.
export function withoutBackArrow(label: string): string {
  return label.replace(/^←\s*/, "");
}
