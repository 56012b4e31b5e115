import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { enqueueDesktopMutation } from "../../../client/core/sync/outbox";
import type { Resource } from "../../../client/core/library/resource-record";
import { saveLocalResource } from "../../../client/core/library/resources";
import { state } from "../../../client/core/state";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { syncAll } from "../../../client/core/sync/sync";
import {
  changeTeamMemberRole,
  createDesktopTeam,
  createTeamContent,
  createTeamInvitation,
  installTeamArtifact,
  joinDesktopTeam,
  leaveActiveTeam,
  loadTeamArtifact,
  removeTeamInstallation,
  removeTeamMember,
  renameActiveTeam,
  restoreActiveTeam,
  revokeTeamInvitation,
  rollbackTeamRelease,
  scheduleActiveTeamDeletion,
  toggleTeamReleases,
  transferTeamOwnership,
} from "../../../client/core/teams/operations";
import { freshTeamResource } from "../../../client/core/teams/resource-use";
import { shareResourceToTeam } from "../../../client/core/teams/sharing";
import { activateTeam, loadTeamWorkspace, refreshTeams } from "../../../client/core/teams/workspace";
import { canManageMember, isTeamPendingDeletion, openTeam } from "../../../client/core/teams/active-team";
import { newPersonalItem, type TestClient } from "./support/client";
import {
  interceptRequests,
  joinTeamOf,
  publishTeamItem,
  registeredMember,
  requestsTo,
  startRegisteredClient,
  type Member,
} from "./support/teams";

// The results are composed in the user's language; these read them in Chinese.
beforeEach(() => {
  useChineseSystemLanguage();
});

let client: TestClient;
const confirm = vi.spyOn(window, "confirm");
const prompt = vi.spyOn(window, "prompt");

beforeEach(async () => {
  client = await startRegisteredClient();
  confirm.mockReset().mockReturnValue(true);
  prompt.mockReset();
});

afterEach(async () => {
  await client.stop();
});

function sentBody(method: string, path: string): string | undefined {
  return requestsTo(client, method, path).at(-1)?.body;
}

function inviteToken(link: string): string {
  return new URLSearchParams(link.split("?")[1]).get("invite")!;
}

// The client creates a Team of its own and has it open.
async function ownTeam(name = "内容组"): Promise<string> {
  await createDesktopTeam(name);
  return state.activeTeamId;
}

async function memberJoining(teamId: string, name: string): Promise<Member> {
  const member = await registeredMember(client.service, name);
  await createTeamInvitation();
  await member.call("POST", `/invitations/${inviteToken(state.teamInvitation!.token as string)}/accept`);
  await loadTeamWorkspace(teamId);
  return member;
}

describe("creating, joining and inviting", () => {
  it("creates a Team, opens it as its owner and makes a one-time invitation link that lets another account join", async () => {
    const teamId = await ownTeam("  产品组  ");
    expect(sentBody("POST", "/teams")).toBe('{"name":"产品组"}');
    expect(state.notice).toMatchObject({ text: "已创建 Team「产品组」，现在可以邀请成员。", type: "success" });
    expect(state).toMatchObject({ view: "teams", teamBusy: false });
    expect(openTeam()).toMatchObject({ id: teamId, name: "产品组", role: "owner" });

    await createTeamInvitation();
    expect(sentBody("POST", `/teams/${teamId}/invitations`)).toBe('{"role":"member","max_uses":1}');
    expect(state.teamInvitation).toMatchObject({ teamId, role: "member" });
    expect(state.teamInvitation!.token).toMatch(/^http:\/\/service\.lumeno\.test\/#\/join\?invite=inv_[\w-]+$/);
    expect(state.notice?.text).toBe("邀请链接已创建。分享给成员后，对方登录即可自动加入 Team。");

    const member = await registeredMember(client.service, "newcomer");
    await member.call("POST", `/invitations/${inviteToken(state.teamInvitation!.token as string)}/accept`);
    await loadTeamWorkspace();
    expect(state.teamMembers).toHaveLength(2);
  });

  it("joins with a pasted token and opens the Team; a revoked invitation is an error that changes nothing", async () => {
    const owner = await registeredMember(client.service, "owner");
    const team = await owner.call("POST", "/teams", { name: "邀请组" });
    const invitation = await owner.call("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
    await joinDesktopTeam(`  ${invitation.token}  `);
    expect(state).toMatchObject({ view: "teams", activeTeamId: team.id });
    expect(state.notice).toMatchObject({ text: "已加入 Team，可以直接新建、共享和发布内容。", type: "success" });

    const other = await owner.call("POST", "/teams", { name: "另一组" });
    const revoked = await owner.call("POST", `/teams/${other.id}/invitations`, { role: "member", max_uses: 1 });
    await owner.call("DELETE", `/teams/${other.id}/invitations/${revoked.id}`);
    await joinDesktopTeam(revoked.token);
    expect(state.notice).toMatchObject({ text: "邀请已被撤销。", type: "error" });
    expect(state.activeTeamId).toBe(team.id);
    expect(state.teams.map((listed) => listed.id)).toEqual([team.id]);
  });

  it("reports an invitation answered without a token and shows no link", async () => {
    const teamId = await ownTeam();
    const restore = interceptRequests(async (path, forward) => {
      const answer = await forward();
      if (path !== `/api/v1/teams/${teamId}/invitations`) return answer;
      const { token: _dropped, ...rest } = (await answer.json()) as Record<string, unknown>;
      return new Response(JSON.stringify(rest), { status: answer.status });
    });
    try {
      await createTeamInvitation();
    } finally {
      restore();
    }
    expect(state.notice).toMatchObject({ text: "邀请已创建，但服务端未返回一次性 token，无法让成员加入。", type: "error" });
    expect(state.teamInvitation).toMatchObject({ teamId, token: "" });
  });

  it("revokes an invitation only after confirmation", async () => {
    const teamId = await ownTeam();
    await createTeamInvitation();
    await loadTeamWorkspace();
    const invitationId = state.teamInvitations[0]!.id as string;
    const path = `/teams/${teamId}/invitations/${invitationId}`;

    confirm.mockReturnValueOnce(false);
    await revokeTeamInvitation(invitationId);
    expect(confirm).toHaveBeenLastCalledWith("确认撤销此邀请？");
    expect(requestsTo(client, "DELETE", path)).toHaveLength(0);

    await revokeTeamInvitation(invitationId);
    expect(requestsTo(client, "DELETE", path)).toHaveLength(1);
    expect(state.teamInvitations[0]!.revoked_at).toEqual(expect.any(String));
    expect(state.notice?.text).toBe("邀请已撤销。");
  });
});

describe("Team content", () => {
  let teamId: string;

  beforeEach(async () => {
    teamId = await ownTeam();
  });

  it("publishes new content with its variables and tags, then a new version under If-Match", async () => {
    state.teamComposerOpen = true;
    await createTeamContent({ title: " 客服回复 ", description: " 回复模板 ", body: "\n请礼貌地回复客户：{{问题}}\n", kind: "content_skill" });
    expect(sentBody("POST", "/playbooks")).toBe(
      `{"title":"客服回复","description":"回复模板","body":"请礼貌地回复客户：{{问题}}","variables":[{"name":"问题","type":"text","required":false}],"tags":["客服"],"workspace_id":"${teamId}","kind":"content_skill"}`,
    );
    expect(state.notice?.text).toBe("已发布 Team 内容，成员现在可以同步使用。");
    expect(state.teamComposerOpen).toBe(false);
    const [published] = state.teamResources;
    expect(published).toMatchObject({ title: "客服回复", kind: "content_skill", version: 1, source: "team" });

    state.teamComposerOpen = true;
    state.teamEditingId = published!.id;
    await createTeamContent({ title: "客服回复", description: "", body: "请回复：{{问题}}", kind: "prompt" });
    const edit = requestsTo(client, "PATCH", `/playbooks/${published!.id}`)[0]!;
    expect(edit.headers["If-Match"]).toBe(published!.etag);
    expect(edit.body).toBe(
      '{"title":"客服回复","description":"","body":"请回复：{{问题}}","variables":[{"name":"问题","type":"text","required":false}],"tags":["客服"]}',
    );
    expect(state.notice?.text).toBe("已编辑并发布 Team 新版本。");
    expect(state).toMatchObject({ teamComposerOpen: false, teamEditingId: "" });
    expect(state.teamResources[0]).toMatchObject({ body: "请回复：{{问题}}", kind: "content_skill", version: 2 });
  });

  it("claims no etag it does not hold, and publishes nothing without a title, a body or the item under edit", async () => {
    await createTeamContent({ title: "周报", description: "", body: "本周：{{事项}}", kind: "prompt" });
    const [item] = state.teamResources;
    for (const input of [
      { title: "  ", body: "正文" },
      { title: "标题", body: " \n " },
    ]) {
      await createTeamContent({ ...input, description: "", kind: "prompt" });
    }
    state.teamEditingId = "gone";
    await createTeamContent({ title: "标题", description: "", body: "正文", kind: "prompt" });
    expect(requestsTo(client, "POST", "/playbooks")).toHaveLength(1);
    expect(requestsTo(client, "PATCH", "/playbooks/gone")).toHaveLength(0);

    state.teamResources = [{ ...item!, etag: "" }];
    state.teamEditingId = item!.id;
    await createTeamContent({ title: "周报", description: "", body: "本周完成：{{事项}}", kind: "prompt" });
    const [edit] = requestsTo(client, "PATCH", `/playbooks/${item!.id}`);
    expect(Object.keys(edit!.headers).map((name) => name.toLowerCase())).not.toContain("if-match");
    expect(edit!.status).toBe(200);
  });

  it("shows and hides an item's releases, and restores one as a new release after confirmation", async () => {
    await createTeamContent({ title: "周报", description: "", body: "第一版 {{事项}}", kind: "prompt" });
    const itemId = state.teamResources[0]!.id;
    state.teamEditingId = itemId;
    await createTeamContent({ title: "周报", description: "", body: "第二版 {{事项}}", kind: "prompt" });
    const releasesPath = `/team-playbooks/${itemId}/releases`;

    await toggleTeamReleases(itemId);
    expect(state.teamReleases[itemId]!.map((release) => release.version)).toEqual([2, 1]);
    await toggleTeamReleases(itemId);
    expect(state.teamReleases).toEqual({});
    expect(requestsTo(client, "GET", releasesPath)).toHaveLength(1);

    await toggleTeamReleases(itemId);
    const first = state.teamReleases[itemId]!.find((release) => release.version === 1)!;
    confirm.mockReturnValueOnce(false);
    await rollbackTeamRelease(itemId, first.id as string);
    expect(confirm).toHaveBeenLastCalledWith("确认恢复此版本的正文与变量并立即发布？标题、描述和附件保持当前状态。");
    expect(requestsTo(client, "POST", `/team-playbooks/${itemId}/rollback`)).toHaveLength(0);

    await rollbackTeamRelease(itemId, first.id as string);
    expect(sentBody("POST", `/team-playbooks/${itemId}/rollback`)).toBe(
      `{"release_id":"${first.id}","note":"Rolled back from Lumeno Desktop"}`,
    );
    expect(state.teamReleases).toEqual({});
    expect(state.teamResources[0]).toMatchObject({ body: "第一版 {{事项}}", version: 3 });
    expect(state.notice?.text).toBe("已恢复并重新发布所选 Team 版本。");
  });
});

describe("members and the Team's lifecycle", () => {
  it("lets an admin manage plain members but not the owner", async () => {
    const owner = await registeredMember(client.service, "owner");
    const teamId = await joinTeamOf(owner, "管理组", "admin");
    const plain = await registeredMember(client.service, "plain");
    const invitation = await owner.call("POST", `/teams/${teamId}/invitations`, { role: "member", max_uses: 1 });
    await plain.call("POST", `/invitations/${invitation.token}/accept`);
    await refreshTeams();
    await activateTeam(teamId);

    const row = (userId: string) => state.teamMembers.find((member) => member.user_id === userId)!;
    expect([owner.userId, state.user!.id, plain.userId].map((id) => canManageMember(row(id)))).toEqual([false, false, true]);

    await changeTeamMemberRole(owner.userId, "member");
    expect(state.notice).toMatchObject({ text: "你的角色无权管理该成员。", type: "error" });
    expect(row(owner.userId).role).toBe("owner");

    await removeTeamMember(plain.userId);
    expect(confirm).toHaveBeenLastCalledWith("确认移除此成员？其 Team 权限会立即失效。");
    expect(state.notice?.text).toBe("成员已移除，权限即时失效。");
    expect(state.teamMembers.map((member) => member.user_id)).toEqual([owner.userId, state.user!.id]);
    expect(openTeam()?.member_count).toBe(2);
  });

  it("lets the owner promote, rename, schedule and cancel deletion, and hand the Team over before leaving it", async () => {
    const teamId = await ownTeam("旧名字");
    const member = await memberJoining(teamId, "member");

    await changeTeamMemberRole(member.userId, "owner");
    await changeTeamMemberRole(member.userId, "admin");
    expect(requestsTo(client, "PATCH", `/teams/${teamId}/members/${member.userId}`)).toHaveLength(1);
    expect(state.notice?.text).toBe("成员角色已更新。");
    expect(state.teamMembers.find((row) => row.user_id === member.userId)?.role).toBe("admin");

    prompt.mockReturnValueOnce(" 旧名字 ").mockReturnValueOnce(" 新名字 ");
    await renameActiveTeam();
    await renameActiveTeam();
    expect(prompt).toHaveBeenLastCalledWith("Team 名称", "旧名字");
    expect(requestsTo(client, "PATCH", `/teams/${teamId}`).map((request) => request.body)).toEqual(['{"name":"新名字"}']);
    expect(openTeam()?.name).toBe("新名字");
    expect(state.notice?.text).toBe("Team 名称已更新。");

    await scheduleActiveTeamDeletion();
    expect(state.notice).toMatchObject({ text: "Team 已进入 30 天删除等待期。", type: "warning" });
    expect(isTeamPendingDeletion()).toBe(true);
    await renameActiveTeam();
    expect(prompt).toHaveBeenCalledTimes(2);
    await restoreActiveTeam();
    expect(state.notice?.text).toBe("Team 已恢复。");
    expect(isTeamPendingDeletion()).toBe(false);

    await leaveActiveTeam();
    expect(requestsTo(client, "POST", `/teams/${teamId}/leave`)).toHaveLength(0);
    await transferTeamOwnership(member.userId);
    expect(sentBody("POST", `/teams/${teamId}/transfer-ownership`)).toBe(`{"user_id":"${member.userId}"}`);
    expect(state.notice?.text).toBe("Team 所有权已转移。");
    expect(openTeam()?.role).toBe("admin");

    await leaveActiveTeam();
    expect(confirm).toHaveBeenLastCalledWith("确认离开此 Team？");
    expect(state.notice?.text).toBe("已离开 Team。");
    expect(state).toMatchObject({ activeTeamId: "", teams: [], teamMembers: [] });
  });
});

describe("artifacts and installations", () => {
  it("loads a release's artifact, installs it on this device after confirmation and removes the installation", async () => {
    await ownTeam();
    await createTeamContent({ title: "周报", description: "", body: "本周：{{事项}}", kind: "prompt" });
    const item = state.teamResources[0]!;
    const releaseId = item.latest_release_id!;

    await loadTeamArtifact(item.id, releaseId);
    const artifact = state.teamArtifacts[`${releaseId}:codex`]!;
    expect(artifact).toMatchObject({ target: "codex", status: "ready" });
    expect(state.notice).toMatchObject({ text: `Artifact ready，SHA ${(artifact.sha256 as string).slice(0, 12)}。`, type: "success" });

    const device = state.device;
    state.device = null;
    await installTeamArtifact(artifact.id as string, "codex");
    state.device = device;
    confirm.mockReturnValueOnce(false);
    await installTeamArtifact(artifact.id as string, "codex");
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(requestsTo(client, "POST", "/installations")).toHaveLength(0);

    await installTeamArtifact(artifact.id as string, "codex");
    expect(confirm).toHaveBeenLastCalledWith("确认在当前设备安装 codex Artifact？");
    expect(sentBody("POST", "/installations")).toBe(
      `{"artifact_id":"${artifact.id}","device_id":"${device!.id}","target":"codex","confirm":true}`,
    );
    expect(state.notice?.text).toBe("Artifact 已安装并写入审计记录。");
    expect(state.teamInstallations).toMatchObject([{ target: "codex", status: "installed", version: 1 }]);

    await removeTeamInstallation(state.teamInstallations[0]!.id as string);
    expect(state.notice?.text).toBe("安装记录已移除。");
    expect(state.teamInstallations).toEqual([]);
  });

  it("warns about an artifact that is not ready", async () => {
    await ownTeam();
    await createTeamContent({ title: "周报", description: "", body: "本周：{{事项}}", kind: "prompt" });
    const item = state.teamResources[0]!;
    const restore = interceptRequests(async () =>
      new Response(JSON.stringify({ id: "a1", target: "codex", status: "building", sha256: "0123456789abcdef" })),
    );
    try {
      await loadTeamArtifact(item.id, item.latest_release_id!);
    } finally {
      restore();
    }
    expect(state.notice).toMatchObject({ text: "Artifact building，SHA 0123456789ab。", type: "warning" });
  });
});

describe("sharing personal items", () => {
  async function syncedPersonalItem(body: string): Promise<Resource> {
    const item = newPersonalItem({ title: "部署说明", body });
    await saveLocalResource(item);
    await enqueueDesktopMutation(item, 0);
    await syncAll();
    return item;
  }

  it("asks to confirm text that looks sensitive and shares it once confirmed", async () => {
    const teamId = await ownTeam();
    const item = await syncedPersonalItem("登录数据库：password: hunter2-secret");
    const sharePath = `/playbooks/${item.id}/copy-to-team`;

    await shareResourceToTeam(item.id, teamId);
    expect(state.pendingSensitiveShare).toEqual({ resourceId: item.id, teamId });
    expect(state.notice).toMatchObject({ text: "检测到可能的敏感内容，请确认后再共享。", type: "warning" });
    expect(state.teamResources).toEqual([]);

    await shareResourceToTeam(item.id, teamId, true);
    expect(requestsTo(client, "POST", sharePath).map((request) => request.body)).toEqual([
      `{"team_id":"${teamId}","confirm_sensitive":false}`,
      `{"team_id":"${teamId}","confirm_sensitive":true}`,
    ]);
    expect(state.pendingSensitiveShare).toBeNull();
    expect(state.notice).toMatchObject({ text: "已共享并发布到 Team，成员现在可以同步使用。", type: "success" });
    expect(state.teamResources).toMatchObject([{ title: "部署说明", workspace_id: teamId, source: "team" }]);
  });

  it("shares only a personal item into a listed Team", async () => {
    const teamId = await ownTeam();
    const item = await syncedPersonalItem("本周完成了 {{事项}}");
    await createTeamContent({ title: "团队内容", description: "", body: "团队 {{事项}}", kind: "prompt" });
    const teamItem = state.teamResources[0]!;

    await shareResourceToTeam(teamItem.id, teamId);
    await shareResourceToTeam(item.id, "not-a-team");
    expect(client.service.requests.filter((request) => request.path.endsWith("/copy-to-team"))).toHaveLength(0);

    await shareResourceToTeam(item.id, teamId);
    expect(state.notice?.text).toBe("已共享并发布到 Team，成员现在可以同步使用。");
    expect(state.teamResources).toHaveLength(2);
  });
});

describe("using a Team item", () => {
  it("uses the text the service has now, and abandons the use once access is gone", async () => {
    const owner = await registeredMember(client.service, "owner");
    const teamId = await joinTeamOf(owner, "使用组");
    const published = await publishTeamItem(owner, teamId, "回复模板", "旧正文 {{主题}}");
    await refreshTeams();
    await activateTeam(teamId);
    const held = state.teamResources[0]!;
    await owner.call("PATCH", `/playbooks/${published.id}`, { body: "新正文 {{主题}}" });

    const fresh = await freshTeamResource(held);
    expect(fresh).toMatchObject({ id: held.id, body: "新正文 {{主题}}", source: "team", workspace_id: teamId });
    expect(state.teamResources[0]!.body).toBe("新正文 {{主题}}");

    await owner.call("DELETE", `/teams/${teamId}/members/${state.user!.id}`);
    expect(await freshTeamResource(held)).toBeNull();
    expect(state.notice?.type).toBe("error");
    expect(state.notice?.text).toMatch(/^无法使用 Team 内容：.+/);
    expect(state.teamResources[0]!.body).toBe("新正文 {{主题}}");
  });
});
