// The render pass: the top bar (the banner, with the navigation) and beside
// it the main landmark with the current view and the notice strip, rebuilt from
// `state` into the page container, translated, wired and announced.
import { prepareSearch } from "../core/library/resource-selection";
import { leaveMissingDetail } from "../core/navigation";
import { state } from "../core/state";
import { announce } from "./announcements";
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
  app.innerHTML = html`${topbar()}<main class="page">${view}${noticeMarkup()}</main>`.text;
  localizeDesktopChrome(app);
  restorePage(app, kept);
  landOnArrival(app, whereabouts);
  bindEvents(app);
  announce(app);
  prepareSearch();
}
