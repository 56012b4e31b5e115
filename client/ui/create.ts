// The editor of a new personal item. The user writes the body; the name,
// description and kind are suggested from it and can be adjusted.
import { hasCreateDraftContent, normalizeCreateDraft } from "../core/library/create-draft";
import { ITEM_LIMITS } from "../core/library/item-limits";
import { extractPromptMetadata, type PromptMetadata } from "../core/library/prompt-metadata";
import { kindShortLabel } from "../core/library/resource-labels";
import { desktopI18n } from "../core/i18n";
import { state } from "../core/state";
import { html, preformatted, type Markup } from "./markup";
import { navigationBackLabel, withoutBackArrow } from "./navigation-context";


function variablesPart(variables: readonly string[]): Markup {
  if (variables.length === 0) return html`<span>未识别变量</span>`;
  return html`${desktopI18n.countText("desktop.variableNames", variables.length)}<span>：</span><span class="resource-sub">${variables.join("、")}</span>`;
}

function tagsPart(tags: readonly string[]): Markup {
  return tags.length === 0 ? html`<span>未识别标签</span>` : html`<span class="resource-sub">${tags.join(" · ")}</span>`;
}

export function createSuggestionMarkup(metadata: PromptMetadata): Markup {
  if (!metadata.title) {
    return html`<div class="suggestion-head"><strong>自动整理</strong><span>输入 Prompt 后生成名称、说明和变量</span></div>
      <p class="suggestion-empty">这里会显示整理结果，不需要额外填写。</p>`;
  }
  return html`<div class="suggestion-head"><strong>已自动整理</strong><span>可以直接保存，也可以展开调整</span></div>
    <dl class="suggestion-grid">
      <div><dt>建议名称</dt><dd class="resource-title">${metadata.title}</dd></div>
      <div><dt>说明</dt><dd class="detail-description">${metadata.description}</dd></div>
      <div><dt>用途</dt><dd>${kindShortLabel(metadata.kind)}</dd></div>
      <div><dt>变量 / 标签</dt><dd>${variablesPart(metadata.variables)} · ${tagsPart(metadata.tags)}</dd></div>
    </dl>`;
}

const edited = (marked: boolean) => marked && html` data-user-edited="true"`;

export function renderCreate(): Markup {
  const draft = normalizeCreateDraft(state.createDraft);
  const editing = state.editing;
  const backLabel = editing ? desktopI18n.t("desktop.backDetail") : navigationBackLabel(state.createEntry);
  return html`<section class="create-page" aria-labelledby="create-title">
    <div class="page-heading">
      <div class="heading-text">
        <button type="button" class="text-button back-button" data-action="back-from-create" aria-label="${backLabel}">${backLabel}</button>
        <p class="eyebrow">保存到本机</p>
        <h1 tabindex="-1" id="create-title">${editing ? desktopI18n.t("editor.editTitle") : "写一条 Prompt"}</h1>
        <p class="page-intro">只需写下想让 AI 完成的事，名称、说明、变量和用途会自动整理。</p>
      </div>
    </div>
    <form id="create-form" class="create-card card"${editing && html` data-id="${editing.id}"`}>
      <label class="field" for="create-body">
        <span class="field-label">Prompt 内容 <span class="required-mark" aria-hidden="true">*</span></span>
        <textarea id="create-body" name="body" rows="14" maxlength="${ITEM_LIMITS.body}" required autofocus placeholder="例如：请把下面的客户问题改写成专业、友好的回复。可以使用 {{客户问题}} 作为输入。">${preformatted(draft.body)}</textarea>
      </label>
      <p class="field-help">直接写给 AI 的指令即可；使用双大括号定义需要填写的变量，例如 <code>{{目标}}</code>。</p>
      <div id="create-metadata" class="create-metadata">${createSuggestionMarkup(extractPromptMetadata(draft.body))}</div>
      <details id="create-metadata-editor" class="metadata-editor">
        <summary>调整信息（可选）</summary>
        <div class="metadata-fields">
          <label class="field" for="create-title-input">
            <span class="field-label">名称 <small class="field-help">自动生成，可修改</small></span>
            <input id="create-title-input" name="title" type="text" maxlength="${ITEM_LIMITS.title}" value="${draft.title}" placeholder="例如：客户回复优化"${edited(draft.titleEdited)}>
          </label>
          <label class="field" for="create-description-input">
            <span class="field-label">一句话说明 <small class="field-help">自动总结，可修改</small></span>
            <input id="create-description-input" name="description" type="text" maxlength="${ITEM_LIMITS.description}" value="${draft.description}" placeholder="输入 Prompt 后自动生成"${edited(draft.descriptionEdited)}>
          </label>
          <label class="field" for="create-kind">
            <span class="field-label">用途 <small class="field-help">自动判断，可修改</small></span>
            <select id="create-kind" name="kind"${edited(draft.kindEdited)}>
              <option value="prompt"${draft.kind === "prompt" && html` selected`}>普通指令 · 一次具体任务</option>
              <option value="content_skill"${draft.kind === "content_skill" && html` selected`}>工作方法 · 多步骤流程或检查清单</option>
            </select>
          </label>
        </div>
        <button type="button" class="text-button" data-action="regenerate-metadata">↻ 从 Prompt 重新整理</button>
      </details>
      <div class="create-footer">
        <p class="draft-hint">${hasCreateDraftContent(draft) ? "草稿已暂存于本机，切换页面后仍会保留。" : "输入内容后会自动暂存到本机。"}</p>
        <div class="form-actions">
          <button type="button" data-action="back-from-create">${withoutBackArrow(backLabel)}</button>
          <button type="submit" id="create-submit" class="primary">${editing ? desktopI18n.t("editor.saveChanges") : "保存 Prompt"}</button>
        </div>
      </div>
    </form>
  </section>`;
}
