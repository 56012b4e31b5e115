// The labels of back controls, from the contexts core/navigation derives.
import type { NavigationView } from "../core/constants";
import { desktopI18n } from "../core/i18n";
import { isNavigationView } from "../core/navigation";
import type { NavigationContext } from "../core/state";

const BACK_LABEL_KEYS: Readonly<Record<NavigationView | "detail" | "create", string>> = {
  home: "desktop.backHome",
  launcher: "desktop.backQuickSearch",
  templates: "desktop.backTemplates",
  teams: "desktop.backTeams",
  detail: "desktop.backDetail",
  // The plain "← 返回": the editor is where the user just was.
  create: "help.back",
};

export function navigationBackLabel(context: NavigationContext | null | undefined): string {
  const view = context?.view;
  return desktopI18n.t(BACK_LABEL_KEYS[isNavigationView(view) || view === "detail" || view === "create" ? view : "home"]);
}

// The label where a view shows it without its arrow.
export function withoutBackArrow(label: string): string {
  return label.replace(/^←\s*/, "");
}
