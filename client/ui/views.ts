// The table of views: the renderer of each `state.view`, and what a visit
// through a `data-view` control reloads.
import type { View } from "../core/state";
import { refreshTeams } from "../core/team-workspace";
import { loadTemplates } from "../core/templates";
import { renderCreate } from "./create";
import { renderDetail } from "./detail";
import { renderHome } from "./home";
import { renderLauncher } from "./launcher";
import { html, type Markup } from "./markup";
import { renderTemplates } from "./templates";

export function renderLoading(): Markup {
  return html`<div class="loading-state" role="status">正在检查本机登录状态和同步游标…</div>`;
}

// Each returns the view's markup from `state` and may change `state` for a
// fallback. The sign-in, onboarding, binding, Teams, help and settings views
// join this table as they are built; until then their page stays empty.
const RENDERERS: Partial<Record<View, () => Markup>> = {
  loading: renderLoading,
  home: renderHome,
  launcher: renderLauncher,
  detail: renderDetail,
  create: renderCreate,
  templates: renderTemplates,
};

// Started without waiting on every visit, so that what the service has
// changed shows even over what is on hand.
const RELOADS: Partial<Record<View, () => void>> = {
  templates: () => void loadTemplates(),
  teams: () => void refreshTeams({ refreshActive: true }),
};

export function renderView(view: View): Markup | null {
  return RENDERERS[view]?.() ?? null;
}

export function viewReload(view: View): (() => void) | undefined {
  return RELOADS[view];
}
