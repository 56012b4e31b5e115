// One item in full: its text, the form that fills its variables, the copy
// and insert actions, and the form that shares a personal item into a Team.
import { INSERT_GUIDANCE } from "../core/constants";
import { desktopI18n } from "../core/i18n";
import { detailBackContext } from "../core/navigation";
import { extractVariables } from "../core/library/placeholders";
import type { Resource } from "../core/library/resource-record";
import { formatDate, kindLabel, sourceLabel } from "../core/library/resource-labels";
import { getResource, isCuratable, isTeamResource } from "../core/library/resource-selection";
import { isSecretVariableName, rememberedValuesOf } from "../core/library/remembered-values";
import { state } from "../core/state";
import { renderHome } from "./home";
import { html, preformatted, type Markup } from "./markup";
import { navigationBackLabel } from "./navigation-context";
import { descriptionText, favoriteToggle } from "./resource-parts";

export function teamRoleLabel(role: unknown): string {
  if (role === "owner") return "所有者";
  if (role === "admin") return "管理员";
  return "成员";
}

export function teamShareMarkup(item: Resource): Markup {
  const pending = state.pendingSensitiveShare?.resourceId === item.id ? state.pendingSensitiveShare : null;
  const busy = state.teamBusy;
  return html`<form id="share-to-team-form" class="team-share-card" data-id="${item.id}">
    <strong>共享到团队</strong>
    <p>所有活跃成员均可直接共享；完成后立即生成可同步的 Team 版本。</p>
    <label class="field">
      <span class="field-label">目标 Team</span>
      <select name="team_id" required>
        ${state.teams.map(
          (team) =>
            html`<option class="resource-title" value="${team.id}"${pending?.teamId === team.id && html` selected`}>${team.name} · ${desktopI18n.staticText(teamRoleLabel(team.role))}</option>`,
        )}
      </select>
    </label>
    <button type="submit" class="primary"${busy && html` disabled`}>立即共享</button>
    ${pending &&
    html`<div class="sensitive-warning">
      <strong>检测到可能的敏感内容</strong>
      <p>确认后才会把这条内容直接共享给 Team。</p>
      <button type="button" class="warning" data-action="confirm-sensitive-share" data-id="${item.id}" data-team-id="${pending.teamId}"${busy && html` disabled`}>确认共享</button>
    </div>`}
  </form>`;
}

function formNote(team: boolean): string {
  if (team) return "Team 内容会在复制前重新在线校验成员权限。";
  return state.rememberValues ? "使用后在本机记住填写的值，下次自动填入；像密码、密钥的变量不会记住。" : "只在本次使用中保留，不会自动保存变量值。";
}

// The values last used are filled in and stay editable. `data-kept-values`
// changes when they are loaded or forgotten, so the form then starts from
// them rather than from what the page held.
function variableForm(item: Resource, variables: readonly string[], team: boolean): Markup {
  const remembered = rememberedValuesOf(item.id);
  // Values of variables the item no longer has fill nothing.
  const prefilled = variables.some((name) => (remembered?.[name] ?? "") !== "");
  return html`<form id="use-form" class="variable-form" data-id="${item.id}" data-kept-values="${state.rememberedValuesRevision}">
    <h2>填写内容</h2>
    <p class="form-note">${formNote(team)}</p>
    ${prefilled &&
    html`<div class="remembered-values">
      <span>已填入上次使用的值，可以修改。</span>
      <button type="button" class="text-button" data-action="forget-remembered-values" data-id="${item.id}">清除记住的值</button>
    </div>`}
    ${variables.map((name, index) => {
      const value = remembered?.[name] ?? "";
      // The parser drops one line feed right after <textarea>: the value's own stays.
      return html`<label class="field" for="use-field-${index}">
        <span class="field-label"><code class="variable-name">${name}</code> <span class="required-mark" aria-hidden="true">*</span>${state.rememberValues && isSecretVariableName(name) && html` <span class="secret-mark">不会记住</span>`}</span>
        <textarea id="use-field-${index}" name="${name}" rows="3" placeholder="输入 ${name}" required${value !== "" && html` class="remembered"`}${index === 0 && html` autofocus`}>
${value}</textarea>
      </label>`;
    })}
    <div class="form-actions">
      <button type="submit" id="use-submit" class="primary">填写并复制</button>
      <button type="button" data-action="copy-resource" data-id="${item.id}">复制原文</button>
      <button type="button" data-action="insert-resource" data-id="${item.id}">插入</button>
    </div>
  </form>`;
}

function directUseBlock(item: Resource, team: boolean): Markup {
  return html`<div class="variable-form no-variables">
    <h2>可以直接使用</h2>
    <p class="form-note">${team ? "复制前会在线校验 Team 成员权限。" : "这个内容不需要额外填写。"}</p>
    <div class="form-actions">
      <button type="button" class="primary" data-action="copy-resource" data-id="${item.id}">复制内容</button>
      <button type="button" data-action="insert-resource" data-id="${item.id}">插入</button>
    </div>
  </div>`;
}

function originBadge(item: Resource, team: boolean): Markup {
  if (team) return html`<span class="badge green">Team 在线内容</span>`;
  if (item.sample) return html`<span class="badge amber">示例内容</span>`;
  return html`<span class="badge">本机内容</span>`;
}

// What the user can do to an item of their own library.
function curationControls(item: Resource): Markup {
  return html`<div class="curation-actions">
    ${favoriteToggle(item)}
    <button type="button" data-action="edit-resource" data-id="${item.id}">编辑</button>
    <button type="button" data-action="duplicate-resource" data-id="${item.id}">复制为新内容</button>
    <button type="button" class="danger" data-action="delete-resource" data-id="${item.id}">删除</button>
  </div>`;
}

export function renderDetail(): Markup {
  const item = state.selectedId ? getResource(state.selectedId) : undefined;
  // The render pass leaves a detail whose item is gone before it draws
  // (leaveMissingDetail); home stands in should it be drawn all the same.
  if (!item) return renderHome();
  const variables = extractVariables(item.body);
  const team = isTeamResource(item);
  const backLabel = navigationBackLabel(detailBackContext());
  const sharable = !team && item.sample !== true && state.teams.length > 0;

  return html`<section class="detail-page" aria-labelledby="detail-title">
    <div class="page-heading">
      <div class="heading-text">
        <button type="button" class="text-button back-button" data-action="back-from-detail" aria-label="${backLabel}">${backLabel}</button>
        <p class="eyebrow">${desktopI18n.t("desktop.contentDetails")}</p>
        <h1 tabindex="-1" id="detail-title" class="resource-title">${item.title}</h1>
        <p class="detail-kind"><span>${kindLabel(item.kind)}</span> · <span>${sourceLabel(item)}</span></p>
      </div>
      <div class="page-actions">${originBadge(item, team)}${isCuratable(item) && curationControls(item)}</div>
    </div>
    <div class="detail-workspace card">
      <div class="detail-main">
        <p class="detail-lead">${descriptionText(item, "detail-description")}</p>
        <p class="detail-meta">
          <span>${desktopI18n.countText("desktop.variableCount", variables.length)}</span>
          <span class="meta-separator" aria-hidden="true">·</span>
          <span>更新于 </span><span class="meta-date">${formatDate(item.updatedAt)}</span>
        </p>
        <div class="preview">
          <span class="preview-label">使用说明</span>
          <pre class="template-body">${preformatted(item.body)}</pre>
        </div>
        ${sharable && teamShareMarkup(item)}
      </div>
      <div class="detail-side">
        ${variables.length > 0 ? variableForm(item, variables, team) : directUseBlock(item, team)}
      </div>
    </div>
    <p class="safety-note">${INSERT_GUIDANCE}</p>
  </section>`;
}
