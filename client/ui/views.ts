// The table of views: the renderer of each `state.view`, and what a visit
// through a `data-view` control reloads.
import { loadInsertPermissionStatus } from "../core/settings/insert-permission";
import type { View } from "../core/state";
import { refreshTeams } from "../core/teams/workspace";
import { loadTemplates } from "../core/library/templates";
import { renderAuth } from "./auth";
import { renderBindAccount } from "./bind-account";
import { renderCreate } from "./create";
import { renderDetail } from "./detail";
import { renderHelp } from "./help";
import { renderHome } from "./home";
import { renderLauncher } from "./launcher";
import { html, type Markup } from "./markup";
import { renderOnboarding } from "./onboarding";
import { renderSettings } from "./settings";
import { renderTeams } from "./teams";
import { renderTemplates } from "./templates";

export function renderLoading(): Markup {
  return html`<div class="loading-state">正在检查本机登录状态和同步游标…</div>`;
}

// Each returns the view's markup from `state` and changes nothing.
const RENDERERS: Partial<Record<View, () => Markup>> = {
  loading: renderLoading,
  auth: renderAuth,
  onboarding: renderOnboarding,
  "bind-account": renderBindAccount,
  home: renderHome,
  launcher: renderLauncher,
  detail: renderDetail,
  create: renderCreate,
  teams: renderTeams,
  templates: renderTemplates,
  help: renderHelp,
  settings: renderSettings,
};

// Started without waiting on every visit, so that what the service has
// changed shows even over what is on hand.
const RELOADS: Partial<Record<View, () => void>> = {
  templates: () => void loadTemplates(),
  teams: () => void refreshTeams({ refreshActive: true }),
  // The user may have changed the system's permission since the last look.
  settings: () => void loadInsertPermissionStatus(),
};

export function renderView(view: View): Markup | null {
  return RENDERERS[view]?.() ?? null;
}

export function viewReload(view: View): (() => void) | undefined {
  return RELOADS[view];
}
