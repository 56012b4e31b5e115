// The labels of back controls, from the contexts core/navigation derives.
import type { NavigationView } from "../core/constants";
import { desktopI18n } from "../core/i18n";
import { isNavigationView } from "../core/navigation";
import type { NavigationContext } from "../core/state";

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
