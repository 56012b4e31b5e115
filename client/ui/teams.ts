// The Teams view: creating and joining Teams, the list of the user's Teams,
// and the open Team's workspace with its head, cards, tabs and panel.
import { desktopI18n } from "../core/i18n";
import { formatDate } from "../core/library/resource-labels";
import { isDeviceBoundAccount, state, type TeamSummary, type TeamTab } from "../core/state";
import { canManageTeam, isTeamPendingDeletion, openTeam } from "../core/teams/active-team";
import { teamRoleLabel } from "./detail";
import { html, type Markup } from "./markup";
import { emptyStateMarkup } from "./resource-parts";
import { renderGuestTeamLocked } from "./team-locked";
import { teamMemberCount, teamPanel } from "./team-panels";

const disabledWhen = (condition: boolean) => condition && html` disabled`;

// The values typed into a form come back after a render pass only while
// this key stays the same: a created or joined Team changes it, so a
// submitted name or token does not reappear.
const entryFormsKey = () => `teams-${state.teams.length}`;

function entryForms(): Markup {
  const busy = state.teamBusy;
  return html`<div class="team-entry-grid">
    <form id="team-create-form" class="team-entry card" data-kept-values="${entryFormsKey()}">
      <h2>创建 Team</h2>
      <p>创建后你是 Owner，可邀请成员共同发布共享内容。</p>
      <label class="field" for="team-create-name">
        <span class="field-label">Team 名称</span>
        <input id="team-create-name" type="text" name="name" required maxlength="120" placeholder="例如：内容运营组">
      </label>
      <button type="submit" class="primary"${disabledWhen(busy)}>创建 Team</button>
    </form>
    <form id="team-join-form" class="team-entry card" data-kept-values="${entryFormsKey()}">
      <h2>加入 Team</h2>
      <p>向 Owner 获取邀请 token，粘贴后即可加入。</p>
      <label class="field" for="team-join-token">
        <span class="field-label">邀请 token</span>
        <input id="team-join-token" type="text" name="token" required autocomplete="off" placeholder="粘贴邀请 token">
      </label>
      <button type="submit"${disabledWhen(busy)}>加入 Team</button>
    </form>
  </div>`;
}

// Open while the user has no Team; afterwards tucked away in a disclosure.
function entrySection(): Markup {
  if (state.teams.length === 0) return entryForms();
  return html`<details id="team-entry-disclosure" class="team-entry-disclosure">
    <summary>创建或加入另一个 Team</summary>
    ${entryForms()}
  </details>`;
}

function errorCard(title: string, text: string): Markup {
  return html`<div class="team-error-card">
    <strong>${title}</strong>
    <p>${text}</p>
  </div>`;
}

// Team names are user content: like item titles, a language change never
// rewrites them.
function teamCard(team: TeamSummary): Markup {
  const selected = team.id === state.activeTeamId;
  return html`<button type="button" class="team-card${selected ? " selected" : ""}" data-action="activate-team" data-id="${team.id}"${selected && html` aria-current="true"`}>
    <span class="team-glyph" aria-hidden="true">T</span>
    <span class="team-card-main">
      <strong class="team-name resource-title">${team.name}</strong>
      <small class="team-card-meta">${desktopI18n.countText("team.memberCount", team.member_count)} · <span>${teamRoleLabel(team.role)}</span>${isTeamPendingDeletion(team) && html` · <span>等待删除</span>`}</small>
    </span>
    <span class="row-arrow" aria-hidden="true">›</span>
  </button>`;
}

function teamList(): Markup {
  return html`<aside class="team-list card" aria-labelledby="team-list-title">
    <div class="team-list-heading">
      <h2 id="team-list-title">我的 Team</h2>
      <span class="team-count">${desktopI18n.countText("team.teamCount", state.teams.length)}</span>
    </div>
    ${state.teams.length > 0
      ? html`<div class="team-cards">${state.teams.map(teamCard)}</div>`
      : emptyStateMarkup({ glyph: "T", heading: "尚未加入 Team", text: "创建一个 Team，或粘贴邀请 token 加入已有团队。" })}
  </aside>`;
}

function headButtons(team: TeamSummary): Markup {
  const manage = canManageTeam(team);
  const pending = isTeamPendingDeletion(team);
  const owner = team.role === "owner";
  return html`<div class="team-head-actions">
    ${!pending && html`<button type="button" class="primary" data-action="open-team-composer">＋ 新建并发布</button>`}
    ${manage && !pending && html`<button type="button" data-action="create-team-invitation"${disabledWhen(state.teamBusy)}>邀请成员</button>`}
    ${manage && html`<button type="button" data-action="rename-team"${disabledWhen(pending)}>重命名</button>`}
    ${manage && pending && html`<button type="button" class="primary" data-action="restore-team">恢复 Team</button>`}
    ${owner && !pending && html`<button type="button" class="danger" data-action="delete-team">删除 Team</button>`}
    ${!owner && html`<button type="button" class="danger" data-action="leave-team">离开 Team</button>`}
  </div>`;
}

function deletionCard(team: TeamSummary): Markup {
  return html`<div class="team-error-card">
    <strong>Team 等待删除</strong>
    <p><span>计划删除时间：</span>${formatDate(team.delete_after)}<span>。恢复前禁止内容变更和邀请。</span></p>
  </div>`;
}

// The link of the invitation created last, shown only in its own Team.
function invitationCard(team: TeamSummary): Markup | null {
  const invitation = state.teamInvitation;
  if (!invitation || invitation.teamId !== team.id) return null;
  return html`<div class="team-invitation-card">
    <strong>邀请链接</strong>
    <p>复制并分享给成员；对方登录后会自动加入此 Team。</p>
    ${invitation.token
      ? html`<div class="invitation-link"><code>${invitation.token}</code><button type="button" class="small" data-action="copy-team-invitation">复制链接</button></div>`
      : html`<p class="invitation-missing">服务端未返回邀请信息，无法完成邀请。</p>`}
  </div>`;
}

interface TabEntry {
  tab: TeamTab;
  label: string;
  count: number;
}

function teamTabs(team: TeamSummary): Markup {
  const tabs: TabEntry[] = [
    { tab: "content", label: "内容", count: state.teamResources.length },
    { tab: "members", label: desktopI18n.t("team.members"), count: teamMemberCount(team) },
    ...(canManageTeam(team) ? [{ tab: "invitations" as const, label: "邀请", count: state.teamInvitations.length }] : []),
    { tab: "installations", label: "安装", count: state.teamInstallations.length },
    { tab: "audit", label: "审计", count: state.teamAudit.length },
  ];
  return html`<div class="team-tabs" role="tablist" aria-label="Team 内容">
    ${tabs.map(({ tab, label, count }) => {
      const active = tab === state.teamTab;
      // One Tab stop for the row; the arrow keys move between the tabs.
      return html`<button type="button" id="team-tab-${tab}" class="team-tab${active ? " active" : ""}" role="tab" aria-selected="${active ? "true" : "false"}" aria-controls="team-panel" tabindex="${active ? "0" : "-1"}" data-action="set-team-tab" data-tab="${tab}"><span>${label}</span> ${count}</button>`;
    })}
  </div>`;
}

function teamWorkspace(team: TeamSummary): Markup {
  return html`<section class="team-workspace card" aria-labelledby="team-workspace-title">
    <div class="team-workspace-head">
      <div class="heading-text">
        <p class="eyebrow"><span>当前空间</span> · <span>${teamRoleLabel(team.role)}</span></p>
        <h2 id="team-workspace-title" class="team-name resource-title">${team.name}</h2>
        <p class="page-intro">Team 内容在线协作；所有活跃成员发布后立即同步，版本始终可追溯。</p>
      </div>
      ${headButtons(team)}
    </div>
    ${isTeamPendingDeletion(team) && deletionCard(team)}
    ${invitationCard(team)}
    ${state.teamError && errorCard("Team 内容暂不可用", state.teamError)}
    ${teamTabs(team)}
    ${teamPanel(team)}
  </section>`;
}

function workspaceColumn(team: TeamSummary | undefined): Markup {
  if (team) return teamWorkspace(team);
  return html`<section class="team-workspace team-workspace-empty card">
    ${emptyStateMarkup({
      glyph: "T",
      heading: "选择一个 Team 开始协作",
      text: "创建团队或用邀请 token 加入后，活跃成员即可直接发布并同步共享内容。",
    })}
  </section>`;
}

export function renderTeams(): Markup {
  if (isDeviceBoundAccount(state.user)) return renderGuestTeamLocked();
  const team = openTeam();
  return html`<section class="teams-page" aria-labelledby="teams-title">
    <div class="page-heading">
      <div class="heading-text">
        <p class="eyebrow">私有协作</p>
        <h1 tabindex="-1" id="teams-title">团队共享与发布</h1>
        <p class="page-intro">Personal 保持离线优先；Team 让所有活跃成员在线协作并立即同步共享内容。</p>
      </div>
      <div class="page-actions"><button type="button" data-view="home">← 返回首页</button></div>
    </div>
    ${entrySection()}
    ${state.teamError && !team && errorCard("Team 暂不可用", state.teamError)}
    <div class="teams-layout">
      ${teamList()}
      ${workspaceColumn(team)}
    </div>
  </section>`;
}
