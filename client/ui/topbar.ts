// The bar above every view: the brand, the primary navigation with its
// active tab, the sync queue while changes wait, and the account menu with
// the sync indicator.
import { desktopI18n } from "../core/i18n";
import { isRefused } from "../core/sync/outbox";
import { getResource, isTeamResource } from "../core/library/resource-selection";
import { isDeviceBoundAccount, state, type View } from "../core/state";
import { html, type Markup } from "./markup";
import { syncQueueMarkup } from "./sync-queue";

const GUEST_WORKSPACE = "游客工作区";

interface NavigationTab {
  view: View;
  label(): string;
}

const NAVIGATION_TABS: readonly NavigationTab[] = [
  { view: "home", label: () => desktopI18n.t("nav.home") },
  { view: "launcher", label: () => desktopI18n.t("desktop.quickSearch") },
  { view: "templates", label: () => desktopI18n.t("nav.templates") },
  { view: "teams", label: () => desktopI18n.t("nav.teams") },
  { view: "help", label: () => desktopI18n.t("nav.help") },
];

// The detail and create views light up the tab they were entered from.
function activeNavigationView(): View {
  if (state.view === "detail") {
    if (state.detailEntry) return state.detailEntry.view;
    const item = state.selectedId ? getResource(state.selectedId) : undefined;
    return item && isTeamResource(item) ? "teams" : "home";
  }
  if (state.view === "create") return state.createEntry?.view ?? "home";
  return state.view;
}

// A pass that leaves only changes the service refused for good ends synced,
// but those changes wait for the user: the indicator says so rather than
// "synced", and the sync queue lists them.
function syncIndicatorClass(): string {
  if (state.syncState === "syncing") return "syncing";
  if (state.syncState !== "synced") return "offline";
  return state.queuedChanges.some(isRefused) ? "attention" : "synced";
}

// Each state has its own glyph beside its words, so that neither the colour
// nor the words alone tell it (the words give way in a narrow window).
const SYNC_GLYPHS: Readonly<Record<string, string>> = { synced: "✓", syncing: "↻", attention: "!", offline: "×" };

export function syncIndicator(): Markup {
  const stateClass = syncIndicatorClass();
  const label = isDeviceBoundAccount(state.user)
    ? "仅当前设备"
    : stateClass === "synced"
      ? desktopI18n.t("sync.synced")
      : stateClass === "syncing"
        ? desktopI18n.t("common.loading")
        : stateClass === "attention"
          ? desktopI18n.t("sync.refused")
          : desktopI18n.t("sync.offline");
  return html`<span class="save-status ${stateClass}"><span class="sync-glyph" aria-hidden="true">${SYNC_GLYPHS[stateClass]}</span><span class="sync-label">${label}</span></span>`;
}

// The brand's name is the text it shows, and as a link where it leads
// ("Lumeno 保存、同步并随处调用 首页": the spaces between the parts are
// what keeps them apart in it).
function brandMarkup(linked: boolean): Markup {
  const name = desktopI18n.t("app.name");
  const content = html`<span class="brand-mark" aria-hidden="true">${name.charAt(0)}</span>
    <span class="brand-text"><span class="brand-name">${name}</span> <span class="brand-tagline">保存、同步并随处调用</span></span>`;
  return linked
    ? html`<button type="button" class="brand" data-view="home">${content} <span class="visually-hidden">首页</span></button>`
    : html`<div class="brand">${content}</div>`;
}

function navigationMarkup(): Markup {
  const active = activeNavigationView();
  const locked = isDeviceBoundAccount(state.user);
  return html`<nav class="topbar-nav" aria-label="主导航">
    ${NAVIGATION_TABS.map(
      (tab) => html`<button type="button" class="topbar-nav-button ${tab.view}${tab.view === active ? " active" : ""}" data-view="${tab.view}"${tab.view === active && html` aria-current="page"`}>${tab.view === "teams" && locked && html`<span class="lock-glyph" aria-hidden="true">🔒</span>`}<span>${tab.label()}</span></button>`,
    )}
  </nav>`;
}

// The menu's name is what it shows, the sync state and the account, also
// where a narrow window draws only the glyph.
function accountMenuMarkup(): Markup {
  const user = state.user!;
  const address = typeof user.email === "string" && user.email !== "" ? user.email : GUEST_WORKSPACE;
  return html`<details class="account-menu">
    <summary>
      ${syncIndicator()}
      <span class="account-email" title="${address}">${address}</span>
      <span class="account-chevron" aria-hidden="true">⌄</span>
    </summary>
    <div class="account-popover">
      <span class="account-kicker">当前账号</span>
      <strong class="account-address">${address}</strong>
      ${syncIndicator()}
      ${user.account_state === "guest" && html`<button type="button" class="account-link" data-view="bind-account">绑定账号以同步和使用 Team</button>`}
      ${user.account_state === "pending" && html`<button type="button" class="account-link" data-view="bind-account">${desktopI18n.t("verification.teamAction")}</button>`}
      <button type="button" class="account-link" data-view="settings">${desktopI18n.t("nav.settings")}</button>
      <button type="button" class="account-link mobile-account-only" data-view="help">帮助</button>
      <hr class="account-divider">
      <button type="button" class="account-link danger" data-action="sign-out">退出登录</button>
      ${state.backgroundSettings?.keepRunning === true && html`<button type="button" class="account-link" data-action="quit-app">${desktopI18n.t("desktop.quit")}</button>`}
    </div>
  </details>`;
}

export function topbar(): Markup {
  const signedIn = state.user !== null;
  const withNavigation = signedIn && state.view !== "onboarding";
  return html`<header class="topbar">
    <div class="topbar-inner">
      ${brandMarkup(withNavigation)}
      ${withNavigation ? navigationMarkup() : html`<span class="topbar-spacer" aria-hidden="true"></span>`}
      <div class="topbar-account">${signedIn && syncQueueMarkup()}${signedIn && accountMenuMarkup()}</div>
    </div>
  </header>`;
}

// A click outside an open account menu closes it.
export function closeAccountMenuOnOutsideClick(event: Event): void {
  const menu = document.querySelector<HTMLDetailsElement>("details.account-menu[open]");
  if (menu && !(event.target instanceof Node && menu.contains(event.target))) menu.open = false;
}
