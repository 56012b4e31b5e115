// The panels under the open Team's tabs: its items with the composer and the
// releases, the members, the invitations, the installations and the audit trail.
import { desktopI18n } from "../core/i18n";
import { numberField, textField, type Resource } from "../core/library/resource-record";
import { formatDate } from "../core/library/resource-labels";
import {
  state,
  type TeamAuditEntry,
  type TeamInstallation,
  type TeamInvitation,
  type TeamMember,
  type TeamRelease,
  type TeamSummary,
} from "../core/state";
import { DEFAULT_ARTIFACT_TARGET } from "../core/teams/operations";
import { canManageMember, canManageTeam, teamArtifactKey } from "../core/teams/active-team";
import { teamRoleLabel } from "./detail";
import { html, preformatted, type Interpolation, type Markup } from "./markup";
import { descriptionText, emptyStateMarkup, kindBadge, resourceIconMarkup } from "./resource-parts";

const disabledWhen = (condition: boolean) => condition && html` disabled`;

// The release an item is at: the one it was published or restored as last.
export function teamReleaseId(item: Resource): string {
  return textField(item.latest_release_id) || textField(item.release_id);
}

// The loaded members, else the count the Team list gave.
export function teamMemberCount(team: TeamSummary): number {
  return state.teamMembers.length > 0 ? state.teamMembers.length : team.member_count;
}

interface PanelFrame {
  title: string;
  intro: string;
  aside: Interpolation;
  body: Interpolation;
}

function panelFrame({ title, intro, aside, body }: PanelFrame): Markup {
  return html`<div id="team-panel" class="team-panel" role="tabpanel" aria-labelledby="team-tab-${state.teamTab}">
    <div class="team-panel-heading">
      <div class="heading-text"><h3>${title}</h3><p>${intro}</p></div>
      ${aside}
    </div>
    ${body}
  </div>`;
}

function panelCount(key: string, count: number): Markup {
  return html`<span class="team-count">${desktopI18n.countText(key, count)}</span>`;
}

function listOrEmpty(rows: readonly Markup[], empty: string): Markup {
  return rows.length > 0 ? html`<div class="team-rows">${rows}</div>` : html`<p class="team-panel-empty">${empty}</p>`;
}

function avatar(glyph: string): Markup {
  return html`<span class="team-avatar" aria-hidden="true">${glyph}</span>`;
}

// ---- Content --------------------------------------------------------------

function kindOption(value: string, label: string, selected: string): Markup {
  return html`<option value="${value}"${value === selected && html` selected`}>${label}</option>`;
}

function composer(): Markup {
  const editing = state.teamResources.find((item) => item.id === state.teamEditingId);
  const kind = editing?.kind === "content_skill" ? "content_skill" : "prompt";
  return html`<form id="team-content-form" class="team-compose card" data-kept-values="${editing ? `edit-${editing.id}` : "new"}">
    <div class="team-compose-head">
      <div class="heading-text">
        <h3>${editing ? "编辑并立即发布" : "新建并发布"}</h3>
        <p>保存成功后，全部活跃成员立即看到新版本。</p>
      </div>
      <button type="button" class="text-button" data-action="close-team-composer">关闭</button>
    </div>
    <div class="team-compose-fields">
      <label class="field" for="team-content-title">
        <span class="field-label"><span>名称</span> <span class="required-mark" aria-hidden="true">*</span></span>
        <input id="team-content-title" type="text" name="title" required autofocus maxlength="160" placeholder="例如：客服回复规范" value="${editing?.title ?? ""}">
      </label>
      <label class="field" for="team-content-description">
        <span class="field-label">一句话说明</span>
        <input id="team-content-description" type="text" name="description" maxlength="2000" placeholder="这条内容适合什么场景" value="${editing?.description ?? ""}">
      </label>
    </div>
    <label class="field" for="team-content-body">
      <span class="field-label"><span>内容</span> <span class="required-mark" aria-hidden="true">*</span></span>
      <textarea id="team-content-body" name="body" rows="9" required maxlength="200000" placeholder="写下团队共享的 Prompt；可使用 {{变量名}}。">${preformatted(editing?.body ?? "")}</textarea>
    </label>
    <label class="field" for="team-content-kind">
      <span class="field-label">用途</span>
      <select id="team-content-kind" name="kind"${disabledWhen(editing !== undefined)}>
        ${kindOption("prompt", "普通指令 · 一次具体任务", kind)}
        ${kindOption("content_skill", "工作方法 · 多步骤流程或检查清单", kind)}
      </select>
    </label>
    <div class="form-actions">
      <button type="submit" class="primary"${disabledWhen(state.teamBusy)}>${editing ? "保存并发布新版本" : "立即发布"}</button>
    </div>
  </form>`;
}

function releaseLine(item: Resource, release: TeamRelease): Markup {
  const releaseId = release.id;
  const source = release.source_release_id;
  const artifact = state.teamArtifacts[teamArtifactKey(releaseId, DEFAULT_ARTIFACT_TARGET)];
  const busy = state.teamBusy;
  return html`<li class="team-release">
    <div class="release-main">
      <strong>v${release.version} · <span>${formatDate(release.created_at)}</span>${source && html` · <span>来源</span> ${source.slice(0, 8)}`}</strong>
      ${release.note ? html`<span class="release-note resource-sub">${release.note}</span>` : html`<span class="release-note">无发布说明</span>`}
      ${artifact &&
      html`<small class="release-artifact">Artifact ${artifact.status} · SHA ${artifact.sha256.slice(0, 12)}</small>`}
    </div>
    <div class="release-actions">
      <button type="button" class="text-button" data-action="load-team-artifact" data-id="${item.id}" data-release-id="${releaseId}" data-target="${DEFAULT_ARTIFACT_TARGET}">Codex Artifact</button>
      ${artifact &&
      html`<button type="button" class="text-button" data-action="install-team-artifact" data-artifact-id="${artifact.id}" data-target="${artifact.target || DEFAULT_ARTIFACT_TARGET}">安装</button>`}
      ${releaseId !== teamReleaseId(item) &&
      html`<button type="button" class="text-button" data-action="rollback-team-release" data-id="${item.id}" data-release-id="${releaseId}"${disabledWhen(busy)}>恢复并发布此版本</button>`}
    </div>
  </li>`;
}

export function teamResourceMarkup(item: Resource): Markup {
  const releases = Object.hasOwn(state.teamReleases, item.id) ? state.teamReleases[item.id]! : null;
  return html`<article class="team-resource-row card">
    <div class="team-resource-main">
      ${resourceIconMarkup(item)}
      <div class="row-main">
        <span class="row-title"><strong class="resource-title">${item.title}</strong>${kindBadge(item.kind)}<span class="badge green"><span>已发布 v</span>${numberField(item.version, 1)}</span></span>
        <span class="row-sub">${descriptionText(item)}</span>
      </div>
      <div class="team-resource-actions">
        <button type="button" class="small" data-action="edit-team-resource" data-id="${item.id}">编辑并发布</button>
        <button type="button" class="small" data-action="open-team-resource" data-id="${item.id}">打开</button>
        <button type="button" class="small" data-action="load-team-releases" data-id="${item.id}"${disabledWhen(state.teamBusy)}>${releases ? "收起版本" : "版本"}</button>
      </div>
    </div>
    ${releases && releases.length > 0 && html`<ol class="team-releases">${releases.map((release) => releaseLine(item, release))}</ol>`}
  </article>`;
}

function contentPanel(): Markup {
  return panelFrame({
    title: "已发布内容",
    intro: "每次新建或修改都会立即生成一个可同步版本。",
    aside: html`<span class="badge green">即时发布</span>`,
    body: html`${state.teamComposerOpen && composer()}
      ${state.teamResources.length > 0
        ? html`<div class="team-resources">${state.teamResources.map(teamResourceMarkup)}</div>`
        : emptyStateMarkup({ glyph: "T", heading: "还没有 Team 内容", text: "任一成员都可以新建并立即发布第一条内容。" })}`,
  });
}

// ---- Members --------------------------------------------------------------

function firstCharacter(...candidates: string[]): string {
  const found = candidates.find((candidate) => candidate.trim() !== "");
  return found ? Array.from(found.trim())[0]!.toUpperCase() : "?";
}

function memberControls(member: TeamMember, team: TeamSummary): Markup | null {
  if (!canManageMember(member, team)) return null;
  const userId = member.user_id;
  const role = member.role === "admin" ? "admin" : "member";
  return html`<div class="member-controls">
    <select class="small" aria-label="成员角色" data-action="change-team-member-role" data-user-id="${userId}">
      <option value="member"${role === "member" && html` selected`}>成员</option>
      <option value="admin"${role === "admin" && html` selected`}>管理员</option>
    </select>
    <button type="button" class="small danger" data-action="remove-team-member" data-user-id="${userId}">移除</button>
    ${team.role === "owner" && html`<button type="button" class="small" data-action="transfer-team-ownership" data-user-id="${userId}">转移所有权</button>`}
  </div>`;
}

function memberRow(member: TeamMember, team: TeamSummary): Markup {
  const { display_name: name, email } = member;
  // The name and address are protected from translation; the fallback for a
  // member without either is a fixed text and is put into the locale here.
  return html`<div class="team-row member-row">
    ${avatar(firstCharacter(name, email))}
    <span class="team-row-main">
      <strong>${name || email || desktopI18n.staticText("成员")}</strong>
      ${email && html`<small>${email}</small>`}
    </span>
    <span class="badge">${teamRoleLabel(member.role)}</span>
    ${memberControls(member, team)}
  </div>`;
}

function membersPanel(team: TeamSummary): Markup {
  return panelFrame({
    title: "成员",
    intro: "所有活跃成员都能新建、共享和更新团队内容。",
    aside: panelCount("team.panelMembers", teamMemberCount(team)),
    body: listOrEmpty(
      state.teamMembers.map((member) => memberRow(member, team)),
      "在线读取 Team 后会显示成员。",
    ),
  });
}

// ---- Invitations ----------------------------------------------------------

function invitationBadge(invitation: TeamInvitation, now: number): Markup {
  if (invitation.revoked_at) return html`<span class="badge">已撤销</span>`;
  const expires = Date.parse(invitation.expires_at);
  if (!(expires > now)) return html`<span class="badge amber">已过期</span>`;
  return html`<span class="badge green">有效</span>`;
}

function invitationRow(invitation: TeamInvitation, now: number): Markup {
  return html`<div class="team-row">
    ${avatar("I")}
    <span class="team-row-main">
      <strong>${teamRoleLabel(invitation.role)}邀请</strong>
      <small>${invitation.use_count}/${invitation.max_uses} uses · <span>${formatDate(invitation.expires_at)}</span></small>
    </span>
    ${invitationBadge(invitation, now)}
    ${!invitation.revoked_at &&
    html`<button type="button" class="small danger" data-action="revoke-team-invitation" data-id="${invitation.id}">撤销</button>`}
  </div>`;
}

function invitationsPanel(): Markup {
  const now = Date.now();
  return panelFrame({
    title: "邀请",
    intro: "列表不包含一次性原始 token；可在这里撤销尚未失效的邀请。",
    aside: panelCount("team.panelInvitations", state.teamInvitations.length),
    body: listOrEmpty(
      state.teamInvitations.map((invitation) => invitationRow(invitation, now)),
      "暂无邀请。",
    ),
  });
}

// ---- Installations and audit ----------------------------------------------

function installationRow(installation: TeamInstallation): Markup {
  const { status } = installation;
  return html`<div class="team-row">
    ${avatar("A")}
    <span class="team-row-main">
      <strong>${installation.target} v${installation.version}</strong>
      <small>${formatDate(installation.installed_at)}</small>
    </span>
    <span class="badge${status === "installed" ? " green" : ""}">${status}</span>
    ${status === "installed" &&
    html`<button type="button" class="small danger" data-action="remove-team-installation" data-id="${installation.id}">移除</button>`}
  </div>`;
}

function installationsPanel(): Markup {
  return panelFrame({
    title: "安装记录",
    intro: "Artifact 安装需要明确确认，并绑定当前账号设备。",
    aside: panelCount("team.panelInstallations", state.teamInstallations.length),
    body: listOrEmpty(state.teamInstallations.map(installationRow), "暂无安装记录。先从内容版本中加载 Artifact。"),
  });
}

function auditRow(entry: TeamAuditEntry): Markup {
  const { entity_id: entityId, created_at: created } = entry;
  return html`<div class="team-row">
    ${avatar("L")}
    <span class="team-row-main">
      <strong>${entry.action}</strong>
      <small>${entry.entity}${entityId && ` · ${entityId}`}</small>
    </span>
    <time class="team-row-date" datetime="${created}">${formatDate(created)}</time>
  </div>`;
}

function auditPanel(): Markup {
  return panelFrame({
    title: "审计记录",
    intro: "成员、发布、回退和安装操作均由服务端记录。",
    aside: panelCount("team.panelAuditEntries", state.teamAudit.length),
    body: listOrEmpty(state.teamAudit.map(auditRow), "暂无审计记录。"),
  });
}

// The panel of the current tab; invitations are the managers' alone, and
// any other tab shows the content.
export function teamPanel(team: TeamSummary): Markup {
  switch (state.teamTab) {
    case "members":
      return membersPanel(team);
    case "invitations":
      return canManageTeam(team) ? invitationsPanel() : contentPanel();
    case "installations":
      return installationsPanel();
    case "audit":
      return auditPanel();
    default:
      return contentPanel();
  }
}
