// The service's template catalog: the list of reviewed entries and the
// selected entry with its source.
import { desktopI18n } from "../core/i18n";
import { kindShortLabel } from "../core/library/resource-labels";
import { state } from "../core/state";
import type { CatalogItem } from "../core/library/template-catalog";
import { html, preformatted, type Markup } from "./markup";
import { descriptionText, emptyStateMarkup, kindBadge, resourceIconMarkup } from "./resource-parts";

function selectedTemplate(): CatalogItem | null {
  return state.templates.find((item) => item.id === state.selectedTemplateId) ?? state.templates[0] ?? null;
}

// Only web addresses become links: the catalog is the service's, but a link
// the user follows should never run anything.
function linkTarget(url: string): string {
  return /^https?:\/\//i.test(url) ? url : "#";
}

function templateCard(item: CatalogItem, selected: boolean): Markup {
  return html`<button type="button" class="template-card${selected ? " selected" : ""}" data-action="select-template" data-id="${item.id}"${selected && html` aria-current="true"`}>
    ${resourceIconMarkup(item, false)}
    <span class="template-card-main">
      <span class="resource-title">${item.title}</span>
      ${descriptionText(item)}
      <span class="badge">${kindShortLabel(item.kind)} · v${item.templateVersion} · ${item.sourceLicense || "reviewed"}</span>
    </span>
  </button>`;
}

function templateDetail(item: CatalogItem): Markup {
  return html`<article class="template-detail card" aria-labelledby="template-detail-title">
    <div class="badge-row">${kindBadge(item.kind)}<span class="badge green"><span>服务端已发布 v</span>${item.templateVersion}</span></div>
    <h2 id="template-detail-title" class="resource-title">${item.title}</h2>
    <p class="detail-lead">${descriptionText(item, "detail-description")}</p>
    <p class="template-language"><small>${desktopI18n.t("template.language")}: ${desktopI18n.languageName(item.language)}</small></p>
    <div class="preview">
      <span class="preview-label">内容预览</span>
      <pre class="template-body">${preformatted(item.body)}</pre>
    </div>
    <div class="detail-actions">
      <button type="button" class="primary" data-action="use-template" data-id="${item.id}">复制到本机并使用</button>
      <button type="button" data-action="copy-template" data-id="${item.id}">复制正文</button>
    </div>
    <details id="template-source" class="source-disclosure">
      <summary>来源与版本</summary>
      <p class="source-repository">${item.sourceRepository || "Lumeno"}</p>
      ${item.sourceUrl
        ? html`<a class="source-link" href="${linkTarget(item.sourceUrl)}" target="_blank" rel="noopener noreferrer">${item.sourceUrl}</a>`
        : html`<a class="source-link" href="#" target="_blank" rel="noopener noreferrer">无外部来源链接</a>`}
      <p class="source-version">commit ${item.sourceCommitSHA || "internal"} · license ${item.sourceLicense || "internal"}</p>
    </details>
  </article>`;
}

export function renderTemplates(): Markup {
  const selected = selectedTemplate();
  const loading = state.templatesLoading;
  return html`<section class="templates-page" aria-labelledby="templates-title">
    <div class="page-heading">
      <div class="heading-text">
        <p class="eyebrow">服务端目录</p>
        <h1 tabindex="-1" id="templates-title">选择一条内容模板</h1>
        <p class="page-intro">目录由服务端更新和审核，桌面端只缓存已发布版本。复制到本机后，你可以继续修改。</p>
      </div>
      <div class="page-actions">
        <button type="button" data-action="refresh-templates"${loading && html` disabled`}>${loading ? "同步中…" : "重新同步"}</button>
        <button type="button" data-view="home">← 返回首页</button>
      </div>
    </div>
    <div class="template-layout">
      <div class="template-list card">
        ${state.templates.length > 0
          ? state.templates.map((item) => templateCard(item, item === selected))
          : emptyStateMarkup({ glyph: "▦", heading: "没有缓存的模板", text: "点击“重新同步”读取服务端目录。" })}
      </div>
      ${selected
        ? templateDetail(selected)
        : html`<div class="template-detail card">${emptyStateMarkup({
            glyph: "▦",
            heading: "暂无服务端模板",
            text: "启动 API 后点击“重新同步”。",
          })}</div>`}
    </div>
  </section>`;
}
