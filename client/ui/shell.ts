// The render pass: the current view with the top bar and the notice,
// rebuilt from `state` into the page container, translated and wired.
import { prepareSearch } from "../core/library/resource-selection";
import { leaveMissingDetail } from "../core/navigation";
import { state } from "../core/state";
import { bindEvents } from "./bind-events";
import { landOnArrival, noteWhereabouts } from "./focus-landing";
import { localizeDesktopChrome } from "./localize-chrome";
import { html } from "./markup";
import { noticeMarkup } from "./notice";
import { keepPage, restorePage } from "./page-state";
import { topbar } from "./topbar";
import { renderView } from "./views";

// Installed as the client's renderer; `render()` has captured the create
// form before it runs.
export function renderPage(): void {
  const app = document.getElementById("app");
  if (!app) return;
  // First: a detail whose item is gone gives way to home, top bar included.
  leaveMissingDetail();
  const view = renderView(state.view);
  const kept = keepPage(app);
  const whereabouts = noteWhereabouts(app);
  app.innerHTML = html`${topbar()}<div class="page">${noticeMarkup()}${view}</div>`.text;
  localizeDesktopChrome(app);
  restorePage(app, kept);
  landOnArrival(app, whereabouts);
  bindEvents(app);
  prepareSearch();
}
