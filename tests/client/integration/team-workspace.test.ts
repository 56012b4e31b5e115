import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { apiRequest } from "../../../client/core/platform/api";
import { state, type UserRecord } from "../../../client/core/state";
import { syncAll } from "../../../client/core/sync/sync";
import { handleWorkspaceRevoked } from "../../../client/core/teams/access";
import { decodeTeamMember } from "../../../client/core/teams/records";
import { activateTeam, loadTeamWorkspace, refreshTeams } from "../../../client/core/teams/workspace";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { startClient, type TestClient } from "./support/client";
import {
  cachedWorkspaceIds,
  cacheWorkspaceItems,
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

afterEach(async () => {
  await client.stop();
});

describe("device-bound accounts", () => {
  beforeEach(async () => {
    client = await startClient();
  });

  it("have no Teams and never ask for them, as guests and while verification is pending", async () => {
    const expectNoTeams = async () => {
      state.teams = [{ id: "team-1", name: "旧团队", role: "owner", member_count: 0, delete_after: "" }];
      state.activeTeamId = "team-1";
      state.teamMembers = [decodeTeamMember({ user_id: "u" })];
      expect(await refreshTeams()).toEqual([]);
      expect(state.teams).toEqual([]);
      expect(state.activeTeamId).toBe("");
      expect(state.teamMembers).toEqual([]);
    };
    await expectNoTeams();
    const session = await apiRequest("/auth/bind/register", {
      method: "POST",
      body: JSON.stringify({ email: "pending@example.test", password: "correct horse battery", display_name: "P" }),
    });
    state.accessToken = session.access_token as string;
    state.csrfToken = session.csrf_token as string;
    state.user = session.user as UserRecord;
    expect(state.user.account_state).toBe("pending");
    await expectNoTeams();
    expect(requestsTo(client, "GET", "/teams")).toHaveLength(0);
  });
});

describe("the Team list and the open Team", () => {
  let owner: Member;

  beforeEach(async () => {
    client = await startRegisteredClient();
    owner = await registeredMember(client.service, "owner");
  });

  it.each([
    { role: "member" as const, invitationsRead: 0 },
    { role: "admin" as const, invitationsRead: 1 },
  ])("loads the open Team as a $role in parallel reads; only managers ask for invitations", async ({ role, invitationsRead }) => {
    const teamId = await joinTeamOf(owner, "设计组", role);
    await publishTeamItem(owner, teamId, "品牌语气");
    state.selectedId = "earlier";
    state.query = "旧搜索";
    state.teamReleases = { x: [] };

    await refreshTeams();
    expect(state.teams).toMatchObject([{ id: teamId, name: "设计组", role, member_count: 2 }]);
    await activateTeam(teamId);

    expect(state).toMatchObject({ view: "teams", activeTeamId: teamId, selectedId: null, query: "", teamReleases: {} });
    expect(state.teamBusy).toBe(false);
    expect(state.teamError).toBe("");
    expect(state.teamMembers.map((member) => member.role)).toEqual(["owner", role]);
    expect(state.teamResources).toMatchObject([{ title: "品牌语气", workspace_id: teamId, source: "team" }]);
    expect(state.teamResources[0]!.updatedAt).toBe(state.teamResources[0]!.updated_at);
    expect(state.teamAudit.length).toBeGreaterThan(0);
    expect(requestsTo(client, "GET", `/playbooks?workspace_id=${teamId}&include_drafts=false`)).toHaveLength(1);
    expect(requestsTo(client, "GET", `/audit?workspace_id=${teamId}&limit=100`)).toHaveLength(1);
    expect(requestsTo(client, "GET", "/installations")).toHaveLength(1);
    expect(requestsTo(client, "GET", `/teams/${teamId}/invitations`)).toHaveLength(invitationsRead);
    expect(state.teamInvitations).toHaveLength(invitationsRead);
  });

  it("drops the answers of a load overtaken by another Team's activation", async () => {
    const first = await joinTeamOf(owner, "第一组");
    const second = await joinTeamOf(owner, "第二组");
    await publishTeamItem(owner, first, "第一组的内容");
    await publishTeamItem(owner, second, "第二组的内容");
    await refreshTeams();
    await activateTeam(first);

    // A `sync` event for the open Team reloads it; its answers are held back
    // until the user has opened the other Team.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const restore = interceptRequests(async (path, forward) => {
      if (path.includes(first)) await held;
      return forward();
    });
    try {
      const overtaken = loadTeamWorkspace(first);
      await activateTeam(second);
      expect(state.teamResources.map((item) => item.title)).toEqual(["第二组的内容"]);
      release();
      await overtaken;
    } finally {
      restore();
    }
    expect(state.activeTeamId).toBe(second);
    expect(state.teamResources.map((item) => item.title)).toEqual(["第二组的内容"]);
    expect(state.teamBusy).toBe(false);
  });

  it("reports a failed load in the view and keeps what the failed reads did not replace", async () => {
    const teamId = await joinTeamOf(owner, "设计组", "admin");
    await publishTeamItem(owner, teamId, "品牌语气");
    await refreshTeams();
    await activateTeam(teamId);
    const before = { invitations: state.teamInvitations, installations: state.teamInstallations, audit: state.teamAudit };

    const restore = interceptRequests(async (path, forward) =>
      path.startsWith("/api/v1/audit")
        ? new Response(JSON.stringify({ message: "审计服务维护中", code: "MAINTENANCE" }), { status: 503 })
        : forward(),
    );
    try {
      await loadTeamWorkspace();
    } finally {
      restore();
    }
    expect(state.teamError).toBe("无法读取 Team 内容：审计服务维护中");
    expect(state.teamMembers).toEqual([]);
    expect(state.teamResources).toEqual([]);
    expect({ invitations: state.teamInvitations, installations: state.teamInstallations, audit: state.teamAudit }).toEqual(before);
    expect(state.teamBusy).toBe(false);
  });

  it("keeps the list it has when the list cannot be read, raises only when asked, and clears the error once read", async () => {
    const teamId = await joinTeamOf(owner, "设计组");
    await refreshTeams();
    client.service.routeTo("http://127.0.0.1:9");

    expect(await refreshTeams()).toMatchObject([{ id: teamId }]);
    expect(state.teamError).toBe("无法读取 Team 列表：服务端暂时不可用");
    await expect(refreshTeams({ raiseOnError: true })).rejects.toMatchObject({ status: 0 });
    expect(state.teams).toMatchObject([{ id: teamId }]);

    client.service.routeTo(client.service.server.url);
    await refreshTeams();
    expect(state.teamError).toBe("");
  });
});

describe("lost access", () => {
  let owner: Member;
  let teamId: string;

  beforeEach(async () => {
    client = await startRegisteredClient();
    owner = await registeredMember(client.service, "owner");
    teamId = await joinTeamOf(owner, "设计组");
    await refreshTeams();
    await owner.call("DELETE", `/teams/${teamId}/members/${state.user!.id}`);
  });

  it.each([
    {
      way: "the live event",
      open: true,
      learn: () => handleWorkspaceRevoked(teamId),
      shows: () => {
        expect(state.view).toBe("teams");
        expect(state.notice).toMatchObject({ text: "你已被移出一个 Team，该团队内容已从此设备移除。", type: "warning" });
      },
    },
    {
      way: "a Team list without the open Team",
      open: true,
      learn: () => refreshTeams(),
      shows: () => expect(state.teamError).toBe("你已不再拥有该 Team 的访问权限。"),
    },
    {
      way: "a sync status without a cached Team workspace",
      open: false,
      learn: () => syncAll(),
      shows: () => expect(state.syncState).toBe("synced"),
    },
  ])("removes the workspace from this device after $way", async ({ open, learn, shows }) => {
    if (open) {
      state.activeTeamId = teamId;
      state.teamMembers = [decodeTeamMember({ user_id: state.user!.id })];
    }
    await cacheWorkspaceItems(teamId, ["旧的团队内容"]);
    expect(state.resources.map((item) => item.workspace_id)).toContain(teamId);

    await learn();
    expect(await cachedWorkspaceIds()).not.toContain(teamId);
    expect(state.resources.map((item) => item.workspace_id)).not.toContain(teamId);
    expect(state.teams.map((team) => team.id)).not.toContain(teamId);
    expect(state.activeTeamId).toBe("");
    expect(state.teamMembers).toEqual([]);
    shows();
  });
});
