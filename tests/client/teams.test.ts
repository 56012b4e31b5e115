import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setRenderer } from "../../client/core/render";
import { state, type TeamSummary } from "../../client/core/state";
import { pruneRevokedTeamCache } from "../../client/core/teams/access";
import { decodeTeamMember } from "../../client/core/teams/records";
import * as operations from "../../client/core/teams/operations";
import { withTeamBusy } from "../../client/core/teams/operations";
import { freshTeamResource } from "../../client/core/teams/resource-use";
import { loadTeamWorkspace, refreshTeams } from "../../client/core/teams/workspace";
import { desktopI18n } from "../../client/core/i18n";
import { canManageMember, normalizeTeamResource, resetActiveTeamState, teamInvitationURL } from "../../client/core/teams/active-team";
import { resetState } from "./support/state";

beforeEach(() => {
  resetState();
  setRenderer(() => undefined);
});

afterEach(() => {
  delete window.lumenoHost;
});

describe("derived Team values", () => {
  it.each([
    ["inv_abc123", "http://127.0.0.1:8080/#/join?invite=inv_abc123"],
    ["  inv_abc  ", "http://127.0.0.1:8080/#/join?invite=inv_abc"],
    ["a b", "http://127.0.0.1:8080/#/join?invite=a+b"],
    ["x/y?&=#%", "http://127.0.0.1:8080/#/join?invite=x%2Fy%3F%26%3D%23%25"],
    ["   ", ""],
  ])("links the invitation token %j to the web join page", (token, link) => {
    expect(teamInvitationURL(token)).toBe(link);
  });

  it("holds a Team item as one of its workspace, with the dates the views read", () => {
    const received = { id: "p1", title: "T", body: "B", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-02T00:00:00Z" };
    expect(normalizeTeamResource(received, "team-1")).toEqual({
      ...received,
      workspace_id: "team-1",
      source: "team",
      createdAt: "2026-01-01T00:00:00Z",
      updatedAt: "2026-01-02T00:00:00Z",
    });
    const own = normalizeTeamResource({ ...received, workspace_id: "team-2", updatedAt: "2026-03-01T00:00:00Z" }, "team-1");
    expect(own).toMatchObject({ workspace_id: "team-2", updatedAt: "2026-03-01T00:00:00Z" });
  });

  it.each([
    ["owner", "admin", true],
    ["owner", "member", true],
    ["admin", "member", true],
    ["admin", "admin", false],
    ["admin", "owner", false],
    ["member", "member", false],
  ])("lets a %s manage a %s: %s", (userRole, memberRole, manageable) => {
    const team: TeamSummary = { id: "t", name: "T", role: userRole, member_count: 0, delete_after: "" };
    expect(canManageMember(decodeTeamMember({ user_id: "other", role: memberRole }), team)).toBe(manageable);
  });

  it("never lets a manager act on their own row", () => {
    state.user = { id: "me" };
    expect(canManageMember(decodeTeamMember({ user_id: "me", role: "member" }), { id: "t", name: "T", role: "owner", member_count: 0, delete_after: "" })).toBe(false);
  });
});

describe("one Team operation at a time", () => {
  it("ignores a second operation while one runs, and clears the busy state after a failure shown as a notice", async () => {
    let finish!: () => void;
    const first = withTeamBusy(() => new Promise<void>((resolve) => (finish = resolve)));
    const second = vi.fn(async () => undefined);
    await withTeamBusy(second);
    expect(second).not.toHaveBeenCalled();
    expect(state.teamBusy).toBe(true);
    finish();
    await first;
    expect(state.teamBusy).toBe(false);

    await withTeamBusy(async () => {
      throw new Error("名称已被使用。");
    });
    expect(state.notice).toMatchObject({ text: "名称已被使用。", type: "error" });
    await withTeamBusy(async () => {
      throw new Error(" ");
    });
    expect(state.notice).toMatchObject({ text: "Team 操作失败，请重试。", type: "error" });
    expect(state.teamBusy).toBe(false);
  });
});

describe("Team operations beside background loads", () => {
  const team: TeamSummary = { id: "team-1", name: "Ops", role: "owner", member_count: 0, delete_after: "" };
  let answers: { path: string; answer: () => void }[];

  // Every request waits until the test answers it; the Team list keeps the Team.
  beforeEach(() => {
    answers = [];
    vi.stubGlobal(
      "fetch",
      vi.fn((url: string) => {
        const path = new URL(url).pathname;
        const body = path.endsWith("/teams") ? { items: [team] } : {};
        return new Promise<Response>((resolve) => {
          answers.push({ path, answer: () => resolve(new Response(JSON.stringify(body), { status: 200 })) });
        });
      }),
    );
    state.user = { id: "u1", email: "a@example.com", display_name: "A", account_state: "registered" };
    state.teams = [team];
    state.activeTeamId = team.id;
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  const answerAll = async () => {
    for (const { answer } of answers.splice(0)) answer();
    await flush();
  };

  it("never lets a background load release the running operation or drop the user's next one", async () => {
    const restored = operations.restoreActiveTeam();
    await flush();
    const operationRequest = answers.splice(0);

    // A live event reloads the open Team while the operation waits.
    const load = loadTeamWorkspace(team.id, { renderWhenDone: false });
    await flush();
    await answerAll();
    await load;
    expect(state.teamBusy).toBe(true);
    await operations.restoreActiveTeam();
    expect(answers.filter(({ path }) => path.endsWith("/restore"))).toEqual([]);

    for (const { answer } of operationRequest) answer();
    for (let round = 0; round < 5 && state.teamBusy; round += 1) await answerAll();
    await restored;
    expect(state.teamBusy).toBe(false);

    // A load running in the background does not swallow a click.
    const background = loadTeamWorkspace(team.id, { renderWhenDone: false });
    await flush();
    const restoredAgain = operations.restoreActiveTeam();
    await flush();
    expect(answers.filter(({ path }) => path.endsWith("/restore"))).toHaveLength(1);
    for (let round = 0; round < 5 && answers.length > 0; round += 1) await answerAll();
    await Promise.all([background, restoredAgain]);
    expect(state.teamBusy).toBe(false);
  });

  it("keeps the operation's busy flag when the open Team is reset under it", async () => {
    const restored = operations.restoreActiveTeam();
    await flush();
    resetActiveTeamState();
    expect(state.teamBusy).toBe(true);
    for (let round = 0; round < 5 && answers.length > 0; round += 1) await answerAll();
    await restored;
    expect(state.teamBusy).toBe(false);
  });
});

describe("pruning cached Team workspaces after a sync pass", () => {
  it("empties only workspaces that are neither personal nor one of the user's Teams", async () => {
    const replaced: unknown[] = [];
    window.lumenoHost = {
      invoke: async (command, args) => {
        if (command === "local_db_replace_workspace") replaced.push(args);
        return null;
      },
      listen: () => () => {},
    };
    state.personalWorkspaceId = "ws-personal";
    state.activeTeamId = "team-gone";
    state.teamMembers = [decodeTeamMember({ user_id: "u" })];
    const ids = [undefined, "personal", "ws-personal", "team-kept", "team-gone", "team-gone"];
    state.resources = ids.map((workspace_id, index) => ({ id: `i${index}`, title: "", body: "", workspace_id }));

    await pruneRevokedTeamCache([
      { workspace_id: "ws-personal", kind: "personal" },
      { workspace_id: "team-kept", kind: "team" },
    ]);
    expect(replaced).toEqual([{ workspaceId: "team-gone", itemsJson: "[]", cursor: 0, snapshotToken: "" }]);
    expect(state.resources.map((item) => item.workspace_id)).toEqual(ids.slice(0, 4));
    expect(state.activeTeamId).toBe("");
    expect(state.teamMembers).toEqual([]);
  });
});

describe("Team results and dialogs in English", () => {
  const HAN = /\p{Script=Han}/u;
  // Names are user content, never translated: an ASCII name keeps them out of the check.
  const team: TeamSummary = { id: "team-1", name: "Ops", role: "owner", member_count: 0, delete_after: "" };

  // Every request succeeds; the Team list keeps the open Team.
  function answerEverything(): void {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => {
        const body = new URL(url).pathname.endsWith("/teams") ? { items: [team] } : { id: team.id, name: team.name, token: "tok", status: "ready", sha256: "ab".repeat(32) };
        return new Response(JSON.stringify(body), { status: 200, headers: { "Content-Type": "application/json" } });
      }),
    );
  }

  beforeEach(() => {
    desktopI18n.setLocale("en-US");
    window.lumenoHost = { invoke: async () => null, listen: () => () => undefined };
    answerEverything();
    state.user = { id: "u1", email: "a@example.com", display_name: "A", account_state: "registered" };
    state.device = { id: "device-1" };
  });

  afterEach(() => {
    desktopI18n.setLocale("zh-CN");
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  // What the user reads: the dialogs as shown, the notice as the page
  // translates it after a render.
  it.each([
    ["create", () => operations.createDesktopTeam("Ops")],
    ["join", () => operations.joinDesktopTeam("tok")],
    ["invite", () => operations.createTeamInvitation()],
    ["revoke an invitation", () => operations.revokeTeamInvitation("inv-1")],
    ["publish", () => operations.createTeamContent({ title: "标题", description: "", body: "正文", kind: "prompt" })],
    ["roll back", () => operations.rollbackTeamRelease("item-1", "release-1")],
    ["rename", () => operations.renameActiveTeam()],
    ["change a role", () => operations.changeTeamMemberRole("u2", "admin")],
    ["remove a member", () => operations.removeTeamMember("u2")],
    ["transfer ownership", () => operations.transferTeamOwnership("u2")],
    ["schedule deletion", () => operations.scheduleActiveTeamDeletion()],
    ["restore", () => operations.restoreActiveTeam()],
    ["load an artifact", () => operations.loadTeamArtifact("item-1", "release-1")],
    ["install an artifact", () => operations.installTeamArtifact("artifact-1", "codex")],
    ["remove an installation", () => operations.removeTeamInstallation("installation-1")],
    ["leave", () => {
      state.teams = [{ ...team, role: "member" }];
      return operations.leaveActiveTeam();
    }],
  ])("%s", async (_name, run) => {
    state.teams = [team];
    state.activeTeamId = team.id;
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    const prompt = vi.spyOn(window, "prompt").mockReturnValue("新名字");
    await run();

    const dialogs = [...confirm.mock.calls, ...prompt.mock.calls].map(([text]) => String(text));
    expect(dialogs.filter((text) => HAN.test(text))).toEqual([]);
    expect(state.notice).not.toBeNull();
    expect(desktopI18n.staticText(state.notice!.text)).not.toMatch(HAN);
  });

  it.each([
    ["reading the Team list", async () => {
      vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ message: "boom" }), { status: 500 })));
      await refreshTeams();
      return state.teamError;
    }],
    ["using a Team item", async () => {
      vi.stubGlobal("fetch", vi.fn(async () => new Response("{}", { status: 200 })));
      await freshTeamResource(normalizeTeamResource({ id: "p1", title: "t", body: "b" }, team.id));
      return state.notice!.text;
    }],
  ])("names the failure of %s in English", async (_name, fail) => {
    state.teams = [team];
    expect(await fail()).toMatch(/^Cannot /);
  });
});
