// The labels of back controls, from the contexts core/navigation derives.
import { desktopI18n } from "../core/i18n";
import { isContextView } from "../core/navigation";
import type { NavigationContext } from "../core/state";

const BACK_LABEL_KEYS: Readonly<Record<NavigationContext["view"], string>> = {
  home: "desktop.backHome",
  launcher: "desktop.backQuickSearch",
  templates: "desktop.backTemplates",
  teams: "desktop.backTeams",
  detail: "desktop.backDetail",
  // The plain "← 返回": the editor is where the user just was.
  create: "help.back",
};

export function navigationBackLabel(context: NavigationContext | null | undefined): string {
  const view = isContextView(context?.view) ? context.view : "home";
  return desktopI18n.t(BACK_LABEL_KEYS[view]);
}

// The label where a view shows it without its arrow.
export function withoutBackArrow(label: string): string {
  return label.replace(/^←\s*/, "");
}
