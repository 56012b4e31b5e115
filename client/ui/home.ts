// The signed-in user's start page: the quick-use panel, the five most
// recently used personal items and up to three favourites.
import { desktopI18n } from "../core/i18n";
import type { Resource } from "../core/library/resource-record";
import { formatDate, sourceLabel } from "../core/library/resource-labels";
import { byRecentActivity, personalResources } from "../core/library/resource-selection";
import { state } from "../core/state";
import { html, type Markup } from "./markup";
import { commandKeyCap, descriptionText, emptyStateMarkup, kindBadge, resourceIconMarkup } from "./resource-parts";

const RECENT_COUNT = 5;
const FAVORITE_COUNT = 3;

export function resourceRow(item: Resource): Markup {
  return html`<button type="button" class="resource-row" data-action="select-resource" data-id="${item.id}">
    ${resourceIconMarkup(item)}
    <span class="row-main">
      <span class="row-title"><span class="resource-title">${item.title}</span>${kindBadge(item.kind)}</span>
      <span class="row-sub"><span>${sourceLabel(item)}</span> · ${descriptionText(item)}</span>
    </span>
    <span class="row-date">${formatDate(item.lastUsedAt || item.updatedAt)}</span>
    <span class="row-arrow" aria-hidden="true">›</span>
  </button>`;
}

export function favoriteCard(item: Resource): Markup {
  return html`<button type="button" class="favorite-card" data-action="select-resource" data-id="${item.id}">
    <span class="favorite-head">${resourceIconMarkup(item)}<span class="badge">${sourceLabel(item)}</span></span>
    <span class="resource-title">${item.title}</span>
    <span class="favorite-description">${descriptionText(item)}</span>
    <span class="favorite-link">打开 →</span>
  </button>`;
}

export function emptyResourceMarkup(): Markup {
  if (state.activeTeamId) {
    return emptyStateMarkup({
      glyph: "T",
      heading: "还没有可用的 Team 内容",
      text: "任一活跃成员均可新建并立即发布内容。",
      actions: html`<button type="button" class="primary" data-view="teams">返回 Team</button>`,
    });
  }
  return emptyStateMarkup({
    glyph: "✦",
    heading: "还没有最近使用的内容",
    text: "创建一条内容，或者先查看示例。",
    actions: html`<button type="button" class="primary" data-action="open-create">新建内容</button>
      <button type="button" data-action="view-samples">查看示例</button>`,
  });
}

export function homeQuickUseMarkup(): Markup {
  const hide = desktopI18n.t("home.quickUseHide");
  return html`<section id="quick-use-panel" class="home-hero card" aria-labelledby="quick-use-title">
    <div class="hero-text">
      <p class="eyebrow">${desktopI18n.t("home.quickUseTitle")}</p>
      <h2 id="quick-use-title">${desktopI18n.t("home.quickUseHeading")}</h2>
      <p>${desktopI18n.t("home.quickUseDescription")}</p>
    </div>
    <div class="hero-picture" aria-hidden="true"><img src="/assets/home-quick-use.png" alt=""></div>
    <div class="hero-actions">
      <button type="button" data-view="templates">模板目录</button>
      <button type="button" class="primary" data-view="launcher"><span>打开快捷搜索</span> ${commandKeyCap("K")}</button>
    </div>
    <button type="button" class="icon-button hero-close" data-action="hide-home-quick-use" aria-label="${hide}" title="${hide}">×</button>
  </section>`;
}

export function renderDesktopVerificationBanner(): Markup {
  const busy = state.authBusy;
  const email = typeof state.user?.email === "string" ? state.user.email : "";
  return html`<div class="verification-banner">
    <div class="banner-text">
      <strong>${desktopI18n.t("verification.pendingTitle")}</strong>
      <p>${desktopI18n.t("verification.pendingDescription", { email })}</p>
    </div>
    <div class="banner-actions">
      <button type="button" class="primary small" data-action="resend-verification"${busy && html` disabled`}>${desktopI18n.t(busy ? "verification.sending" : "verification.resend")}</button>
      <button type="button" class="small" data-action="check-verification"${busy && html` disabled`}>${desktopI18n.t(busy ? "verification.checking" : "verification.check")}</button>
    </div>
  </div>`;
}

function gettingStartedMarkup(): Markup {
  return html`<section class="getting-started card">
    ${emptyStateMarkup({
      glyph: "✦",
      heading: "还没有自己的内容",
      text: "先创建一条内容，或者先查看示例，了解如何记录和管理给 AI 的指令。",
      actions: html`<button type="button" class="primary" data-action="open-create">创建第一条内容</button>
        <button type="button" data-action="view-samples">查看示例</button>`,
    })}
  </section>`;
}

export function renderHome(): Markup {
  const personal = personalResources();
  const recent = byRecentActivity(personal).slice(0, RECENT_COUNT);
  const favorites = personal.filter((item) => item.favorite === true).slice(0, FAVORITE_COUNT);
  const hasOwnItem = personal.some((item) => item.sample !== true);

  return html`<section class="home-page" aria-labelledby="home-title">
    <div class="page-heading">
      <div class="heading-text">
        <p class="eyebrow">个人工作台</p>
        <h1 tabindex="-1" id="home-title">从一条 AI 内容开始</h1>
        <p class="page-intro">保存给 AI 的指令和工作方法，需要时快速找到并使用。</p>
      </div>
      <div class="page-actions"><button type="button" class="primary" data-action="open-create">＋ 新建内容</button></div>
    </div>
    ${state.user?.account_state === "pending" && renderDesktopVerificationBanner()}
    ${!state.homeQuickUseCollapsed && homeQuickUseMarkup()}
    ${!hasOwnItem && gettingStartedMarkup()}
    <section class="home-section" aria-labelledby="home-recent-title">
      <div class="section-heading">
        <h2 id="home-recent-title">最近使用</h2>
        <div class="section-actions">
          ${state.homeQuickUseCollapsed && html`<button type="button" class="text-button" data-action="show-home-quick-use">${desktopI18n.t("home.quickUseShow")}</button>`}
          <button type="button" class="text-button" data-view="launcher">${desktopI18n.t("home.viewAllInQuickSearch")}</button>
        </div>
      </div>
      ${recent.length > 0 ? html`<div class="resource-list card">${recent.map(resourceRow)}</div>` : emptyResourceMarkup()}
    </section>
    ${favorites.length > 0 &&
    html`<section class="home-section" aria-labelledby="home-favorites-title">
      <div class="section-heading">
        <h2 id="home-favorites-title">收藏</h2>
        <div class="section-actions"><button type="button" class="text-button" data-view="launcher">打开快捷搜索 →</button></div>
      </div>
      <div class="favorite-grid">${favorites.map(favoriteCard)}</div>
    </section>`}
  </section>`;
}
