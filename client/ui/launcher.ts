// The quick launcher: a search field, the matching items of the current
// workspace, and a pane with the selected item and its three actions.
import { INSERT_GUIDANCE } from "../core/constants";
import { desktopI18n } from "../core/i18n";
import { launcherParentContext } from "../core/navigation";
import { extractVariables } from "../core/library/placeholders";
import type { Resource } from "../core/library/resource-record";
import { formatDate, kindShortLabel, sourceLabel } from "../core/library/resource-labels";
import { currentSearchQuery, filteredResources, isCuratable } from "../core/library/resource-selection";
import type { QueryFilter } from "../core/search/query";
import { state } from "../core/state";
import { html, preformatted, type Markup } from "./markup";
import { navigationBackLabel, withoutBackArrow } from "./navigation-context";
import { commandKeyCap, descriptionText, emptyStateMarkup, favoriteToggle, keyCap, kindBadge, resourceIconMarkup } from "./resource-parts";
import { markedText } from "./search-marks";

const SEARCH_PLACEHOLDER = "搜索你的内容，例如：提示词优化、结构检查";

function openTeam(): { name: string } | null {
  if (!state.activeTeamId) return null;
  const team = state.teams.find((candidate) => candidate.id === state.activeTeamId);
  const name = typeof team?.name === "string" && team.name !== "" ? team.name : "Team";
  return { name };
}

// The selected item is always one of the results: the item of `selectedId`
// while the query keeps it, else the first result.
export function launcherSelection(results: readonly Resource[]): Resource | null {
  return results.find((item) => item.id === state.selectedId) ?? results[0] ?? null;
}

// Rows are drawn a page at a time and more as the list nears the window's
// edge: with thousands of items, drawing every row made each keystroke's
// redraw take longer than a frame. The count grows while the query stays
// and starts again with a new one.
const RESULT_ROWS_PAGE = 20;
let drawnRows = { query: "", count: RESULT_ROWS_PAGE };

function rowsToDraw(results: readonly Resource[], selected: Resource | null): number {
  if (drawnRows.query !== state.query) drawnRows = { query: state.query, count: RESULT_ROWS_PAGE };
  // The selected row is always drawn, however far down the arrow keys took it.
  drawnRows.count = Math.max(drawnRows.count, (selected ? results.indexOf(selected) : -1) + 1);
  return Math.min(drawnRows.count, results.length);
}

// The next page of rows below the `drawn` ones, and whether rows remain after them.
export function moreLauncherRows(drawn: number): { rows: Markup; more: boolean } {
  const results = filteredResources();
  const selected = launcherSelection(results);
  drawnRows.count = Math.max(drawnRows.count, drawn + RESULT_ROWS_PAGE);
  const count = rowsToDraw(results, selected);
  const { terms } = currentSearchQuery();
  return {
    rows: html`${results.slice(drawn, count).map((item) => resourceListItem(item, item === selected, terms))}`,
    more: count < results.length,
  };
}

function resultListMarkup(results: readonly Resource[], selected: Resource | null, terms: readonly string[]): Markup {
  const count = rowsToDraw(results, selected);
  return html`<div class="result-list">${results.slice(0, count).map((item) => resourceListItem(item, item === selected, terms))}</div>
    ${count < results.length && html`<div class="result-list-end" aria-hidden="true"></div>`}`;
}

// A row, with the search words marked in its title and description, and
// beside it (never inside its button) the star of an item of the user's
// own library. One-character words are looked for in titles and tags only,
// so only the title marks them.
export function resourceListItem(item: Resource, selected: boolean, terms: readonly string[]): Markup {
  const description = item.description
    ? html`<span class="resource-sub">${markedText(item.description, terms, 2)}</span>`
    : descriptionText(item);
  return html`<div class="launcher-row"><button type="button" class="launcher-result${selected ? " selected" : ""}" data-action="select-resource" data-id="${item.id}"${selected && html` aria-current="true"`}>
    ${resourceIconMarkup(item)}
    <span class="result-main">
      <span class="result-title"><span class="resource-title">${markedText(item.title, terms)}</span>${kindBadge(item.kind)}</span>
      <span class="result-sub"><span>${sourceLabel(item)}</span> · ${description}</span>
    </span>
    ${selected && keyCap("↵")}
  </button>${isCuratable(item) && favoriteToggle(item)}</div>`;
}

export function launcherDetailMarkup(item: Resource): Markup {
  const variableCount = extractVariables(item.body).length;
  return html`<article class="launcher-detail" aria-labelledby="launcher-detail-title">
    <div class="badge-row">
      ${kindBadge(item.kind)}<span class="badge">${sourceLabel(item)}</span>${item.sample && html`<span class="badge amber">可复制示例</span>`}
    </div>
    <h2 id="launcher-detail-title" class="resource-title">${item.title}</h2>
    <p class="detail-lead">${descriptionText(item, "detail-description")}</p>
    <p class="detail-meta">
      <span>${desktopI18n.countText("desktop.fieldsToFill", variableCount)}</span>
      <span class="meta-separator" aria-hidden="true">·</span>
      <span>更新于 </span><span class="meta-date">${formatDate(item.updatedAt)}</span>
    </p>
    <div class="preview">
      <span class="preview-label">内容预览</span>
      <pre class="template-body">${preformatted(item.body)}</pre>
    </div>
    <div class="detail-actions">
      <button type="button" class="primary" data-action="open-detail" data-id="${item.id}">${variableCount > 0 ? "打开并填写" : "打开内容"}</button>
      <button type="button" data-action="copy-resource" data-id="${item.id}">复制</button>
      <button type="button" data-action="insert-resource" data-id="${item.id}">插入</button>
    </div>
    <p class="safety-note">${INSERT_GUIDANCE}</p>
  </article>`;
}

export function launcherEmptyMarkup(): Markup {
  if (state.activeTeamId) {
    return emptyStateMarkup({
      glyph: "T",
      heading: "没有可用的 Team 内容",
      text: "任一活跃成员均可新建并立即发布，随后这里会自动同步正式版本。",
      actions: html`<button type="button" class="primary" data-view="teams">返回 Team</button>`,
    });
  }
  return emptyStateMarkup({
    glyph: "✦",
    heading: "选择一条内容开始",
    text: "左侧会显示最近使用的内容。选择后可以查看说明、填写变量或复制。",
    actions: html`<button type="button" class="primary" data-action="open-create">创建第一条内容</button>`,
  });
}

function noResultsMarkup(): Markup {
  if (state.activeTeamId) {
    return emptyStateMarkup({
      glyph: "T",
      heading: "没有找到 Team 内容",
      text: "Team 会显示已发布内容；可返回 Team 新建并立即发布。",
      actions: html`<button type="button" class="primary" data-view="teams">返回 Team</button>`,
    });
  }
  return emptyStateMarkup({
    glyph: "⌕",
    heading: "没有找到匹配内容",
    text: "试试换一个关键词，或创建一条新的内容。",
    actions: html`<button type="button" class="primary" data-action="open-create">新建内容</button>`,
  });
}

function filterChip(filter: QueryFilter): Markup {
  const label = filter.kind ? desktopI18n.t("desktop.searchKindFilter", { kind: kindShortLabel(filter.kind) }) : filter.token;
  return html`<button type="button" class="search-filter" data-action="remove-search-filter" data-filter="${filter.token}" aria-label="${desktopI18n.t("desktop.removeSearchFilter", { filter: label })}"><span>${label}</span><span aria-hidden="true">×</span></button>`;
}

// The results panel and the pane: all that a new query changes. The pane
// names the item it shows, so a keystroke that keeps the selection can keep
// the pane too.
export interface LauncherResults {
  panel: Markup;
  pane: Markup;
  shownId: string;
}

export function launcherResults(): LauncherResults {
  const results = filteredResources();
  const selected = launcherSelection(results);
  const { terms, filters } = currentSearchQuery();
  const shownId = selected?.id ?? "";
  return {
    panel: html`<section class="results-panel card" aria-labelledby="launcher-results-title">
      <div class="panel-heading">
        <h2 id="launcher-results-title">${state.query.trim() === "" ? "最近使用" : "搜索结果"}</h2>
        <span class="result-count">${desktopI18n.countText("desktop.resultCount", results.length)}</span>
      </div>
      ${filters.length > 0 && html`<div class="search-filters" role="group" aria-label="搜索筛选">${filters.map(filterChip)}</div>`}
      ${results.length > 0 ? resultListMarkup(results, selected, terms) : noResultsMarkup()}
    </section>`,
    pane: html`<section class="launcher-pane card" data-shows="${shownId}">
      ${selected ? launcherDetailMarkup(selected) : launcherEmptyMarkup()}
    </section>`,
    shownId,
  };
}

function launcherLayout(): Markup {
  const { panel, pane } = launcherResults();
  return html`${panel}${pane}`;
}

export function renderLauncher(): Markup {
  const team = openTeam();
  const backLabel = navigationBackLabel(state.launcherEntry ?? launcherParentContext());
  const workspaceLabel = team ? html`${team.name}<span> · 已发布内容</span>` : html`<span>个人内容</span>`;

  return html`<section class="launcher-page" aria-labelledby="launcher-title">
    <div class="page-heading compact">
      <div class="heading-text">
        <p class="eyebrow"><span>${desktopI18n.t("desktop.quickSearch")}</span> · ${workspaceLabel}</p>
        <h1 tabindex="-1" id="launcher-title">搜索并使用你的内容</h1>
        <p class="page-intro">${team ? "Team 内容每次使用前会在线校验权限。" : "选择内容后，可以打开并填写、复制，或在支持的场景中插入。"}</p>
      </div>
      <div class="page-actions">
        <button type="button" class="text-button back-button" data-action="back-from-launcher" aria-label="${backLabel}">${backLabel}</button>
      </div>
    </div>
    <label class="launcher-search">
      <span class="search-glyph" aria-hidden="true">⌕</span>
      <input id="launcher-search" type="text" value="${state.query}" autocomplete="off" spellcheck="false" autofocus placeholder="${SEARCH_PLACEHOLDER}" aria-labelledby="launcher-title">
      ${commandKeyCap("K")}
    </label>
    <div class="launcher-layout">${launcherLayout()}</div>
    <div class="keyboard-hints">
      <span>${keyCap("↑ ↓")}<span> 选择</span></span>
      <span>${keyCap("Enter")}<span> 打开</span></span>
      <span>${commandKeyCap("C")}<span> 复制</span></span>
      <span>${keyCap("Esc")}<span> ${withoutBackArrow(backLabel)}</span></span>
    </div>
  </section>`;
}
