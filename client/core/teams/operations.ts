// The Team operations: one at a time, each with its request, follow-up and
// notice. A failure is an error notice; declined dialogs and unmet
// preconditions do nothing.
import { apiRequest, type ApiRequestInit } from "../platform/api";
import { askUserForText, confirmWithUser } from "../confirmation";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { extractPromptMetadata } from "../library/prompt-metadata";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { normalizeKind, textField, variableDescriptors } from "../library/resource-record";
import { state, type NoticeType, type TeamSummary } from "../state";
import { decodeTeamArtifact, decodeTeamInvitation, decodeTeamRelease } from "./records";
import { activateTeam, itemsOf, loadTeamWorkspace, refreshTeams } from "./workspace";
import {
  canManageTeam,
  isTeamPendingDeletion,
  openTeam,
  resetActiveTeamState,
  teamArtifactKey,
  teamInvitationURL,
} from "./active-team";

const OPERATION_FAILED = "Team 操作失败，请重试。";
export const DEFAULT_ARTIFACT_TARGET = "codex";
const ROLLBACK_NOTE = "Rolled back from Lumeno Desktop";

// Runs one Team operation while no other runs; a second one is ignored.
export async function withTeamBusy(operation: () => Promise<void>): Promise<void> {
  if (state.teamBusy) return;
  state.teamBusy = true;
  render();
  try {
    await operation();
  } catch (error) {
    setNotice(errorMessage(error, OPERATION_FAILED), "error");
  } finally {
    state.teamBusy = false;
    render();
  }
}

type TeamRequest = { path: string } & ApiRequestInit;

function sendJson(method: string, path: string, body: Record<string, unknown>): TeamRequest {
  return { path, method, body: JSON.stringify(body) };
}

function teamPath(team: TeamSummary, rest = ""): string {
  return `/teams/${encodeURIComponent(team.id)}${rest}`;
}

const reloadTeam = (team: TeamSummary) => loadTeamWorkspace(team.id, { renderWhenDone: false });
const refreshWithOpenTeam = () => refreshTeams({ refreshActive: true, raiseOnError: true, renderWhenDone: false });

interface OpenTeamOperation {
  // Preconditions besides an open Team.
  allowed?: (team: TeamSummary) => boolean;
  // Asked in a system dialog before anything happens.
  confirm?: string;
  request: (team: TeamSummary) => TeamRequest;
  then: (team: TeamSummary, answer: Record<string, unknown>) => Promise<unknown> | void;
  notice?: string;
  noticeType?: NoticeType;
}

async function onOpenTeam(operation: OpenTeamOperation): Promise<void> {
  const team = openTeam();
  if (state.teamBusy || !team || operation.allowed?.(team) === false) return;
  if (operation.confirm !== undefined && !confirmWithUser(operation.confirm)) return;
  await withTeamBusy(async () => {
    const { path, ...init } = operation.request(team);
    const answer = await apiRequest(path, init);
    await operation.then(team, answer);
    if (operation.notice !== undefined) setNotice(operation.notice, operation.noticeType ?? "success");
  });
}

export async function createDesktopTeam(name: string): Promise<void> {
  const typed = name.trim();
  if (typed === "") return;
  await withTeamBusy(async () => {
    const created = await apiRequest("/teams", { method: "POST", body: JSON.stringify({ name: typed }) });
    await refreshTeams({ raiseOnError: true, renderWhenDone: false });
    await activateTeam(textField(created.id));
    setNotice(desktopI18n.t("team.createdNamed", { name: textField(created.name) || typed }), "success");
  });
}

export async function joinDesktopTeam(token: string): Promise<void> {
  const trimmed = token.trim();
  if (trimmed === "") return;
  await withTeamBusy(async () => {
    const joined = await apiRequest(`/invitations/${encodeURIComponent(trimmed)}/accept`, { method: "POST" });
    await refreshTeams({ raiseOnError: true, renderWhenDone: false });
    await activateTeam(textField(joined.workspace_id));
    setNotice("已加入 Team，可以直接新建、共享和发布内容。", "success");
  });
}

export function createTeamInvitation(): Promise<void> {
  return onOpenTeam({
    allowed: canManageTeam,
    request: (team) => sendJson("POST", teamPath(team, "/invitations"), { role: "member", max_uses: 1 }),
    then: (team, answer) => {
      // The raw token is only ever in this answer; the view shows the link made from it.
      const link = teamInvitationURL(textField(answer.token));
      state.teamInvitation = { ...decodeTeamInvitation(answer), token: link, teamId: team.id };
      if (link === "") throw new Error("邀请已创建，但服务端未返回一次性 token，无法让成员加入。");
    },
    notice: "邀请链接已创建。分享给成员后，对方登录即可自动加入 Team。",
  });
}

export function revokeTeamInvitation(invitationId: string): Promise<void> {
  return onOpenTeam({
    allowed: (team) => canManageTeam(team) && invitationId !== "",
    confirm: "确认撤销此邀请？",
    request: (team) => ({ path: teamPath(team, `/invitations/${encodeURIComponent(invitationId)}`), method: "DELETE" }),
    then: reloadTeam,
    notice: "邀请已撤销。",
  });
}

// The fields of the Team composer.
export interface TeamContentInput {
  title: string;
  description: string;
  body: string;
  kind: string;
}

// Publishes a new Team item, or a new version of the one under edit
// (`teamEditingId`). Every save is a release on the service.
export function createTeamContent(input: TeamContentInput): Promise<void> {
  const title = input.title.trim();
  const body = input.body.trim();
  const editingId = state.teamEditingId;
  const editing = state.teamResources.find((item) => item.id === editingId);
  const metadata = extractPromptMetadata(body);
  const content = {
    title,
    description: input.description.trim(),
    body,
    variables: variableDescriptors(metadata.variables),
    tags: metadata.tags,
  };
  return onOpenTeam({
    allowed: () => title !== "" && body !== "" && (editingId === "" || editing !== undefined),
    request: (team) => {
      if (!editing) return sendJson("POST", "/playbooks", { ...content, workspace_id: team.id, kind: normalizeKind(input.kind) });
      // The kind of a Team item never changes. Without an etag the service
      // cannot check for a concurrent edit, so none is claimed.
      const request = sendJson("PATCH", `/playbooks/${encodeURIComponent(editing.id)}`, content);
      return editing.etag ? { ...request, headers: { "If-Match": editing.etag } } : request;
    },
    then: (team) => {
      state.teamComposerOpen = false;
      state.teamEditingId = "";
      return reloadTeam(team);
    },
    notice: editing ? "已编辑并发布 Team 新版本。" : "已发布 Team 内容，成员现在可以同步使用。",
  });
}

// Shows an item's releases, or hides them when they are shown.
export async function toggleTeamReleases(itemId: string): Promise<void> {
  if (!openTeam() || itemId === "") return;
  if (Object.hasOwn(state.teamReleases, itemId)) {
    const shown = { ...state.teamReleases };
    delete shown[itemId];
    state.teamReleases = shown;
    render();
    return;
  }
  await onOpenTeam({
    request: () => ({ path: `/team-playbooks/${encodeURIComponent(itemId)}/releases` }),
    then: (_team, answer) => {
      state.teamReleases = { ...state.teamReleases, [itemId]: itemsOf(answer).map(decodeTeamRelease) };
    },
  });
}

// Restores the body and variables of a release as a new release.
export function rollbackTeamRelease(itemId: string, releaseId: string): Promise<void> {
  return onOpenTeam({
    allowed: () => itemId !== "" && releaseId !== "",
    confirm: "确认恢复此版本的正文与变量并立即发布？标题、描述和附件保持当前状态。",
    request: () =>
      sendJson("POST", `/team-playbooks/${encodeURIComponent(itemId)}/rollback`, { release_id: releaseId, note: ROLLBACK_NOTE }),
    then: async (team) => {
      await reloadTeam(team);
      state.teamReleases = {};
    },
    notice: "已恢复并重新发布所选 Team 版本。",
  });
}

export async function renameActiveTeam(): Promise<void> {
  const team = openTeam();
  if (state.teamBusy || !team || !canManageTeam(team) || isTeamPendingDeletion(team)) return;
  const name = askUserForText("Team 名称", team.name)?.trim() ?? "";
  if (name === "" || name === team.name) return;
  await onOpenTeam({
    request: (open) => sendJson("PATCH", teamPath(open), { name }),
    then: refreshWithOpenTeam,
    notice: "Team 名称已更新。",
  });
}

export function changeTeamMemberRole(userId: string, role: string): Promise<void> {
  return onOpenTeam({
    allowed: (team) => canManageTeam(team) && userId !== "" && (role === "member" || role === "admin"),
    request: (team) => sendJson("PATCH", teamPath(team, `/members/${encodeURIComponent(userId)}`), { role }),
    then: reloadTeam,
    notice: "成员角色已更新。",
  });
}

export function removeTeamMember(userId: string): Promise<void> {
  return onOpenTeam({
    allowed: () => userId !== "",
    confirm: "确认移除此成员？其 Team 权限会立即失效。",
    request: (team) => ({ path: teamPath(team, `/members/${encodeURIComponent(userId)}`), method: "DELETE" }),
    then: refreshWithOpenTeam,
    notice: "成员已移除，权限即时失效。",
  });
}

const isOwner = (team: TeamSummary) => team.role === "owner";

export function transferTeamOwnership(userId: string): Promise<void> {
  return onOpenTeam({
    allowed: (team) => isOwner(team) && userId !== "",
    confirm: "确认将 Team 所有权转给此成员？",
    request: (team) => sendJson("POST", teamPath(team, "/transfer-ownership"), { user_id: userId }),
    then: refreshWithOpenTeam,
    notice: "Team 所有权已转移。",
  });
}

export function leaveActiveTeam(): Promise<void> {
  return onOpenTeam({
    allowed: (team) => !isOwner(team),
    confirm: "确认离开此 Team？",
    request: (team) => ({ path: teamPath(team, "/leave"), method: "POST" }),
    then: () => {
      resetActiveTeamState();
      return refreshTeams({ raiseOnError: true, renderWhenDone: false });
    },
    notice: "已离开 Team。",
  });
}

export function scheduleActiveTeamDeletion(): Promise<void> {
  return onOpenTeam({
    allowed: isOwner,
    confirm: "确认进入 30 天删除等待期？期间禁止内容变更。",
    request: (team) => ({ path: teamPath(team), method: "DELETE" }),
    then: refreshWithOpenTeam,
    notice: "Team 已进入 30 天删除等待期。",
    noticeType: "warning",
  });
}

export function restoreActiveTeam(): Promise<void> {
  return onOpenTeam({
    allowed: isOwner,
    request: (team) => ({ path: teamPath(team, "/restore"), method: "POST" }),
    then: refreshWithOpenTeam,
    notice: "Team 已恢复。",
  });
}

export async function loadTeamArtifact(itemId: string, releaseId: string, target = DEFAULT_ARTIFACT_TARGET): Promise<void> {
  if (itemId === "" || releaseId === "") return;
  await withTeamBusy(async () => {
    const path = [itemId, releaseId, target].map(encodeURIComponent).join("/");
    const artifact = decodeTeamArtifact(await apiRequest(`/artifacts/${path}`));
    state.teamArtifacts = { ...state.teamArtifacts, [teamArtifactKey(releaseId, target)]: artifact };
    setNotice(
      desktopI18n.t("team.artifactLoaded", { status: artifact.status, sha: artifact.sha256.slice(0, 12) }),
      artifact.status === "ready" ? "success" : "warning",
    );
  });
}

function deviceId(): string {
  return textField(state.device?.id);
}

// Installs on this device only: without the device's service id (an offline
// start, or a service that returned no device) nothing happens.
export function installTeamArtifact(artifactId: string, target: string): Promise<void> {
  return onOpenTeam({
    allowed: () => artifactId !== "" && deviceId() !== "",
    confirm: desktopI18n.t("team.installOnDeviceConfirm", { target }),
    request: () =>
      sendJson("POST", "/installations", { artifact_id: artifactId, device_id: deviceId(), target, confirm: true }),
    then: reloadTeam,
    notice: "Artifact 已安装并写入审计记录。",
  });
}

export function removeTeamInstallation(installationId: string): Promise<void> {
  return onOpenTeam({
    allowed: () => installationId !== "",
    request: () => ({ path: `/installations/${encodeURIComponent(installationId)}`, method: "DELETE" }),
    then: reloadTeam,
    notice: "安装记录已移除。",
  });
}
