// Where the detail view was entered from, so that its back step returns there.
import { render } from "./render";
import { getResource } from "./resource-selection";
import { state, type NavigationContext, type View } from "./state";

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
