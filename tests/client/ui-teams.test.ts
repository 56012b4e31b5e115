import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import { render } from "./support/render";
import { formatDate } from "../../client/core/library/resource-labels";
import { state, type ServiceRecord, type TeamMember, type TeamSummary } from "../../client/core/state";
import {
  decodeTeamArtifact,
  decodeTeamAuditEntry,
  decodeTeamInstallation,
  decodeTeamInvitation,
  decodeTeamMember,
  decodeTeamRelease,
  decodeTeamSummary,
} from "../../client/core/teams/records";
import { setNotice } from "../../client/core/notices";
import { control, item, page, show, startSignedIn, texts } from "./support/ui-app";

const TEAM: TeamSummary = { id: "t1", name: "运营组", role: "owner", member_count: 3, delete_after: "" };
const DELETE_AFTER = "2026-04-20T08:00:00Z";

// A Team as the service lists it.
const listed = (fields: ServiceRecord): TeamSummary => decodeTeamSummary(fields)!;

function openTeam(team: Partial<TeamSummary> = {}, others: ServiceRecord[] = []): TeamSummary {
  const open = { ...TEAM, ...team };
  state.teams = [open, ...others.map(listed)];
  state.activeTeamId = open.id;
  return open;
}

function member(user_id: string, role: string, fields: ServiceRecord = {}): TeamMember {
  return decodeTeamMember({ user_id, role, display_name: `名字${user_id}`, email: `${user_id}@example.com`, ...fields });
}

// The invitation created last, whose link the head shows.
const createdInvitation = (token: string, teamId: string) => ({ ...decodeTeamInvitation({}), token, teamId });

const teamItem = (id: string, fields = {}) =>
  item(id, { workspace_id: "t1", source: "team", version: 2, latest_release_id: `${id}-r2`, ...fields });

const labels = (selector: string) => texts(selector);
const enabled = (selector: string) =>
  [...page().querySelectorAll<HTMLButtonElement>(selector)].map((button) => `${button.textContent!.trim()}${button.disabled ? " (disabled)" : ""}`);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-10T12:00:00Z"));
  startSignedIn();
});

afterEach(() => {
  vi.useRealTimers();
  desktopI18n.setLocale("zh-CN");
});

describe("the Teams page without an open Team", () => {
  it("opens both entry forms for a user without Teams, with the empty list and workspace", () => {
    show("teams");
    expect(page().querySelector(".team-entry-disclosure")).toBeNull();
    expect(texts(".team-entry h2")).toEqual(["创建 Team", "加入 Team"]);
    expect(control('#team-create-form [name="name"]').getAttribute("maxlength")).toBe("120");
    expect(control('#team-join-form [name="token"]').getAttribute("autocomplete")).toBe("off");
    expect(texts(".team-list .empty-state h3")).toEqual(["尚未加入 Team"]);
    expect(texts(".team-count")).toEqual(["0 个"]);
    expect(texts(".team-workspace .empty-state h3")).toEqual(["选择一个 Team 开始协作"]);
    expect(texts(".page-actions button")).toEqual(["← 返回首页"]);
  });

  it("tucks the entry forms into a closed disclosure once the user has a Team, and disables them while busy", () => {
    state.teams = [TEAM, listed({ id: "t2", name: "设计组", role: "member" })];
    state.teamBusy = true;
    show("teams");
    const disclosure = control("details.team-entry-disclosure") as HTMLDetailsElement;
    expect(disclosure.open).toBe(false);
    expect(texts("details.team-entry-disclosure > summary")).toEqual(["创建或加入另一个 Team"]);
    expect(disclosure.querySelectorAll("#team-create-form, #team-join-form")).toHaveLength(2);
    expect(enabled(".team-entry button[type=submit]")).toEqual(["创建 Team (disabled)", "加入 Team (disabled)"]);
    expect(texts(".team-card .team-card-meta")).toEqual(["3 位成员 · 所有者", "0 位成员 · 成员"]);
    expect(texts(".team-count")).toEqual(["2 个"]);
  });

  it("shows a list failure in the amber card only while no Team is open", () => {
    state.teamError = "无法读取 Team 列表：offline";
    show("teams");
    expect(texts(".teams-page > .team-error-card")).toEqual(["Team 暂不可用 无法读取 Team 列表：offline"]);
    openTeam();
    render();
    expect(page().querySelector(".teams-page > .team-error-card")).toBeNull();
    expect(texts(".team-workspace .team-error-card")).toEqual(["Team 内容暂不可用 无法读取 Team 列表：offline"]);
  });

  it("keeps the typed name and the opened disclosure over a render, and drops the name once a Team is created", () => {
    state.teams = [TEAM];
    show("teams");
    (control("details.team-entry-disclosure") as HTMLDetailsElement).open = true;
    (control("#team-create-name") as HTMLInputElement).value = "新团队";
    setNotice("随便一条提示");
    expect((control("#team-create-name") as HTMLInputElement).value).toBe("新团队");
    expect((control("details.team-entry-disclosure") as HTMLDetailsElement).open).toBe(true);
    state.teams = [TEAM, listed({ id: "t2", name: "新团队", role: "owner" })];
    render();
    expect((control("#team-create-name") as HTMLInputElement).value).toBe("");
  });
});

describe("the workspace head by role and deletion state", () => {
  // The head buttons, whether the invitations tab shows, and the card line.
  it.each([
    ["owner", false, ["＋ 新建并发布", "邀请成员", "重命名", "删除 Team"], true],
    ["admin", false, ["＋ 新建并发布", "邀请成员", "重命名", "离开 Team"], true],
    ["member", false, ["＋ 新建并发布", "离开 Team"], false],
    ["owner", true, ["重命名 (disabled)", "恢复 Team"], true],
    ["admin", true, ["重命名 (disabled)", "恢复 Team", "离开 Team"], true],
    ["member", true, ["离开 Team"], false],
  ])("a %s (pending deletion: %s) sees %j", (role, pending, buttons, invitations) => {
    openTeam({ role, ...(pending ? { delete_after: DELETE_AFTER } : {}) });
    show("teams");
    expect(enabled(".team-head-actions button")).toEqual(buttons);
    expect(texts(".team-workspace .eyebrow")).toEqual([`当前空间 · ${{ owner: "所有者", admin: "管理员", member: "成员" }[role]}`]);
    expect(texts(".team-tab").some((tab) => tab.startsWith("邀请"))).toBe(invitations);
    const line = texts(".team-card.selected .team-card-meta")[0]!;
    expect(line.endsWith(" · 等待删除")).toBe(pending);
    expect(texts(".team-workspace > .team-error-card")).toEqual(
      pending ? [`Team 等待删除 计划删除时间：${formatDate(DELETE_AFTER)}。恢复前禁止内容变更和邀请。`] : [],
    );
  });

  it("marks the open Team's card, disables the invitation button while busy and counts every tab", () => {
    openTeam({ member_count: 7 }, [{ id: "t2", name: "设计组", role: "member" }]);
    Object.assign(state, {
      teamBusy: true,
      teamResources: [teamItem("p1")],
      teamInvitations: [{ id: "i1" }, { id: "i2" }],
      teamInstallations: [],
      teamAudit: [{ action: "a" }],
      teamTab: "audit",
    });
    show("teams");
    expect(texts(".team-card.selected .team-name")).toEqual(["运营组"]);
    expect(enabled('[data-action="create-team-invitation"]')).toEqual(["邀请成员 (disabled)"]);
    expect(texts(".team-tab")).toEqual(["内容 1", "成员 7", "邀请 2", "安装 0", "审计 1"]);
    expect(texts(".team-tab.active")).toEqual(["审计 1"]);
    expect(control('[role="tablist"]').getAttribute("aria-label")).toBe("Team 内容");
  });

  it("shows the invitation link only in the Team it was made for, or says that the service gave none", () => {
    openTeam({}, [{ id: "t2", name: "设计组", role: "owner" }]);
    state.teamInvitation = createdInvitation("http://127.0.0.1:8080/#/join?invite=abc", "t1");
    show("teams");
    expect(texts(".team-invitation-card code")).toEqual(["http://127.0.0.1:8080/#/join?invite=abc"]);
    expect(texts('.team-invitation-card [data-action="copy-team-invitation"]')).toEqual(["复制链接"]);
    state.teamInvitation = createdInvitation("", "t1");
    render();
    expect(texts(".invitation-missing")).toEqual(["服务端未返回邀请信息，无法完成邀请。"]);
    state.teamInvitation = createdInvitation("http://x/#/join?invite=abc", "t2");
    render();
    expect(page().querySelector(".team-invitation-card")).toBeNull();
  });
});

describe("the members panel", () => {
  // Which rows carry the role selector, "移除" and "转移所有权".
  it.each([
    ["owner", [member("u1", "owner"), member("a", "admin"), member("m", "member")], { a: ["移除", "转移所有权"], m: ["移除", "转移所有权"] }],
    ["admin", [member("o", "owner"), member("u1", "admin"), member("a", "admin"), member("m", "member")], { m: ["移除"] }],
    ["member", [member("o", "owner"), member("u1", "member"), member("m", "member")], {}],
  ])("a %s manages only the rows below its role and never its own", (role, members, controlled) => {
    openTeam({ role });
    Object.assign(state, { teamMembers: members, teamTab: "members" });
    show("teams");
    const rows = [...page().querySelectorAll<HTMLElement>(".member-row")];
    const found = Object.fromEntries(
      rows
        .filter((row) => row.querySelector(".member-controls"))
        .map((row) => [
          row.querySelector("small")!.textContent!.split("@")[0],
          [...row.querySelectorAll(".member-controls button")].map((button) => button.textContent),
        ]),
    );
    expect(found).toEqual(controlled);
    for (const select of page().querySelectorAll<HTMLSelectElement>('select[data-action="change-team-member-role"]')) {
      expect(select.getAttribute("aria-label")).toBe("成员角色");
      expect(select.value).toBe(members.find((listed) => listed.user_id === select.dataset.userId)!.role);
    }
  });

  it("draws avatars, fallbacks and the count, or the empty line with the Team's member count", () => {
    openTeam({ member_count: 4 });
    Object.assign(state, {
      teamTab: "members",
      teamMembers: [member("x", "member", { display_name: "ölga" }), member("y", "admin", { display_name: "" }), decodeTeamMember({ user_id: "z" })],
    });
    show("teams");
    expect(texts(".member-row .team-avatar")).toEqual(["Ö", "Y", "?"]);
    expect(texts(".member-row strong")).toEqual(["ölga", "y@example.com", "成员"]);
    expect(texts(".member-row .badge")).toEqual(["成员", "管理员", "成员"]);
    expect(texts(".team-panel-heading .team-count")).toEqual(["3 位"]);
    state.teamMembers = [];
    render();
    expect(texts(".team-panel-empty")).toEqual(["在线读取 Team 后会显示成员。"]);
    expect(texts(".team-panel-heading .team-count")).toEqual(["4 位"]);
  });
});

describe("the invitations, installations and audit panels", () => {
  it.each([
    [{ expires_at: "2026-03-11T00:00:00Z" }, "有效", true],
    [{ expires_at: "2026-03-10T12:00:00Z" }, "已过期", true],
    [{ expires_at: "2026-03-01T00:00:00Z", revoked_at: "2026-02-28T00:00:00Z" }, "已撤销", false],
  ])("an invitation %j is %s", (fields, badge, revocable) => {
    openTeam({ role: "admin" });
    Object.assign(state, { teamTab: "invitations", teamInvitations: [{ id: "i1", role: "member", use_count: 0, max_uses: 1, ...fields }] });
    show("teams");
    expect(texts(".team-row strong")).toEqual(["成员邀请"]);
    expect(texts(".team-row small")).toEqual([`0/1 uses · ${formatDate(fields.expires_at)}`]);
    expect(texts(".team-row .badge")).toEqual([badge]);
    expect(page().querySelectorAll('[data-action="revoke-team-invitation"][data-id="i1"]')).toHaveLength(revocable ? 1 : 0);
  });

  it("shows a member who asks for the invitations tab the content instead", () => {
    openTeam({ role: "member" });
    state.teamTab = "invitations";
    show("teams");
    expect(texts(".team-panel-heading h3")).toEqual(["已发布内容"]);
  });

  it("lists installations with removal only for installed ones, and audit entries with their entity", () => {
    openTeam();
    Object.assign(state, {
      teamTab: "installations",
      teamInstallations: [
        { id: "n1", target: "codex", version: 3, installed_at: "2026-03-02T00:00:00Z", status: "installed" },
        { id: "n2", target: "codex", version: 1, status: "removed" },
      ],
      teamAudit: [
        { action: "playbook.published", entity: "playbook", entity_id: "p1", created_at: "2026-03-03T00:00:00Z" },
        { action: "team.created", entity: "team" },
      ],
    });
    show("teams");
    expect(texts(".team-row strong")).toEqual(["codex v3", "codex v1"]);
    expect(texts(".team-row .badge")).toEqual(["installed", "removed"]);
    expect(labels('[data-action="remove-team-installation"]')).toEqual(["移除"]);
    expect(control('[data-action="remove-team-installation"]').dataset.id).toBe("n1");
    state.teamTab = "audit";
    render();
    expect(texts(".team-row small")).toEqual(["playbook · p1", "team"]);
    expect(control(".team-row time").getAttribute("datetime")).toBe("2026-03-03T00:00:00Z");
    expect(texts(".team-panel-heading .team-count")).toEqual(["2 条"]);
    state.teamAudit = [];
    render();
    expect(texts(".team-panel-empty")).toEqual(["暂无审计记录。"]);
  });
});

describe("the content panel", () => {
  it("shows each item with its published version, and the releases with restore, source and artifact", () => {
    openTeam();
    state.teamResources = [teamItem("p1", { description: "", version: undefined })];
    state.teamReleases = {
      p1: [
        { id: "p1-r2", version: 2, created_at: "2026-03-05T00:00:00Z", source_release_id: "abcdef0123456789", note: "Rolled back" },
        { id: "p1-r1", version: 1, created_at: "2026-03-01T00:00:00Z" },
      ].map(decodeTeamRelease),
    };
    state.teamArtifacts = { "p1-r1:codex": { id: "art1", target: "codex", status: "ready", sha256: "0123456789abcdef0123" } };
    show("teams");
    expect(texts(".team-resource-row .badge.green")).toEqual(["已发布 v1"]);
    expect(texts(".team-resource-row .no-description")).toEqual(["暂无说明"]);
    expect(labels(".team-resource-actions button")).toEqual(["编辑并发布", "打开", "收起版本"]);
    const [current, restored] = [...page().querySelectorAll<HTMLElement>(".team-release")];
    expect(current!.querySelector("strong")!.textContent).toBe(`v2 · ${formatDate("2026-03-05T00:00:00Z")} · 来源 abcdef01`);
    expect([...current!.querySelectorAll("button")].map((button) => button.textContent)).toEqual(["Codex Artifact"]);
    expect(restored!.querySelector("strong")!.textContent).toBe(`v1 · ${formatDate("2026-03-01T00:00:00Z")}`);
    expect(restored!.querySelector(".release-note")!.textContent).toBe("无发布说明");
    expect([...restored!.querySelectorAll("button")].map((button) => button.textContent)).toEqual([
      "Codex Artifact",
      "安装",
      "恢复并发布此版本",
    ]);
    expect(restored!.querySelector(".release-artifact")!.textContent).toBe("Artifact ready · SHA 0123456789ab");
    const install = restored!.querySelector<HTMLElement>('[data-action="install-team-artifact"]')!;
    expect([install.dataset.artifactId, install.dataset.target]).toEqual(["art1", "codex"]);
  });

  it("offers no restore of the release named by release_id when latest_release_id is absent", () => {
    openTeam();
    state.teamResources = [teamItem("p1", { latest_release_id: undefined, release_id: "p1-r1" })];
    state.teamReleases = { p1: [decodeTeamRelease({ id: "p1-r1", version: 1 })] };
    show("teams");
    expect(page().querySelector('[data-action="rollback-team-release"]')).toBeNull();
  });

  it("shows the empty block, and a new composer that keeps typed text over a render pass", () => {
    openTeam();
    show("teams");
    expect(texts(".team-panel .empty-state h3")).toEqual(["还没有 Team 内容"]);
    control('[data-action="open-team-composer"]').click();
    expect(texts(".team-compose h3")).toEqual(["新建并发布"]);
    expect(labels('.team-compose button[type="submit"]')).toEqual(["立即发布"]);
    expect((control("#team-content-kind") as HTMLSelectElement).disabled).toBe(false);
    (control("#team-content-body") as HTMLTextAreaElement).value = "写到一半";
    setNotice("一条提示");
    vi.advanceTimersByTime(4200);
    expect((control("#team-content-body") as HTMLTextAreaElement).value).toBe("写到一半");
    control('[data-action="close-team-composer"]').click();
    expect(page().querySelector("#team-content-form")).toBeNull();
  });

  it("opens the composer for an item with its values, its kind fixed, and the focus in the title", async () => {
    openTeam();
    state.teamTab = "members";
    state.teamResources = [
      teamItem("p1", { title: "甲", description: "说明甲", body: "\n正文甲", kind: "content_skill" }),
      teamItem("p2", { title: "乙", body: "正文乙" }),
    ];
    show("teams");
    state.teamTab = "content";
    render();
    control('[data-action="edit-team-resource"][data-id="p1"]').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.teamTab).toBe("content");
    expect(texts(".team-compose h3")).toEqual(["编辑并立即发布"]);
    expect(labels('.team-compose button[type="submit"]')).toEqual(["保存并发布新版本"]);
    const form = control("#team-content-form") as HTMLFormElement;
    expect(["title", "description", "body", "kind"].map((name) => (form.elements.namedItem(name) as HTMLInputElement).value)).toEqual([
      "甲",
      "说明甲",
      "\n正文甲",
      "content_skill",
    ]);
    expect((control("#team-content-kind") as HTMLSelectElement).disabled).toBe(true);
    expect(document.activeElement?.id).toBe("team-content-title");
    (control("#team-content-title") as HTMLInputElement).value = "甲改";
    control('[data-action="edit-team-resource"][data-id="p2"]').click();
    expect((control("#team-content-title") as HTMLInputElement).value).toBe("乙");
  });
});

describe("the locked page", () => {
  it.each([
    ["guest", "Team 协作需要账号", "绑定账号后即可使用 Team", "绑定账号"],
    ["pending", "验证邮箱后使用 Team", "还差一步：验证邮箱", "去验证邮箱"],
  ])("a %s account sees %s", (account_state, title, cardTitle, action) => {
    state.user = { id: "u1", account_state };
    state.teams = [TEAM];
    show("teams");
    expect(page().querySelector(".teams-page")).toBeNull();
    expect(texts("#guest-team-title")).toEqual([title]);
    expect(texts(".guest-team-card h2")).toEqual([cardTitle]);
    expect(texts(".guest-team-actions button")).toEqual([action, "继续个人使用"]);
    expect(control(".guest-team-actions .primary").dataset.view).toBe("bind-account");
    expect(control(".guest-team-lock").getAttribute("aria-hidden")).toBe("true");
    expect(texts(".topbar-nav-button.teams")).toEqual(["🔒团队"]);
  });
});

describe("records with missing or mistyped fields", () => {
  it("show blanks and the stated defaults, and a Team without a text id or name is not listed", () => {
    expect([{ id: 1, name: "x" }, { id: "x" }, "t"].map(decodeTeamSummary)).toEqual([null, null, null]);
    openTeam({ role: "admin" }, [{ id: "t2", name: "设计组", role: 5, member_count: "4", delete_after: 7 }]);
    Object.assign(state, {
      teamResources: [teamItem("p1")],
      teamReleases: { p1: [decodeTeamRelease({ id: "r1", version: "2", note: 3, created_at: 9 })] },
      teamArtifacts: { "r1:codex": decodeTeamArtifact({ status: 5, sha256: null }) },
      teamInvitations: [decodeTeamInvitation({ id: 4, use_count: "1", max_uses: null, expires_at: "bad", revoked_at: 1 })],
      teamInstallations: [decodeTeamInstallation({ status: "installed", version: "2", target: 9 })],
      teamAudit: [decodeTeamAuditEntry({ action: 5, entity_id: 3, created_at: 5 })],
    });
    show("teams");
    expect(texts(".team-card:not(.selected) .team-card-meta")).toEqual(["0 位成员 · 成员"]);
    expect(texts(".team-release strong")).toEqual(["v0 · 刚刚"]);
    expect(texts(".release-note")).toEqual(["无发布说明"]);
    expect(texts(".release-artifact")).toEqual(["Artifact · SHA"]);
    expect(control('[data-action="install-team-artifact"]').dataset).toMatchObject({ artifactId: "", target: "codex" });
    state.teamTab = "invitations";
    render();
    expect(texts(".team-row small")).toEqual(["0/1 uses · 刚刚"]);
    expect(texts(".team-row .badge")).toEqual(["已过期"]);
    expect(control('[data-action="revoke-team-invitation"]').dataset.id).toBe("");
    state.teamTab = "installations";
    render();
    expect(texts(".team-row strong")).toEqual(["v0"]);
    state.teamTab = "audit";
    render();
    expect(texts(".team-row small")).toEqual([""]);
    expect(control(".team-row time").getAttribute("datetime")).toBe("");
  });
});

describe("user content", () => {
  const HOSTILE = `<img src=x onerror="alert(1)">'&"`;

  it("escapes Team, member, item and release texts", () => {
    openTeam({ name: HOSTILE });
    Object.assign(state, {
      teamMembers: [member("m", "member", { display_name: HOSTILE, email: HOSTILE })],
      teamResources: [teamItem("p1", { title: HOSTILE, description: HOSTILE })],
      teamReleases: { p1: [{ id: "r1", version: 1, note: HOSTILE, source_release_id: HOSTILE }] },
      teamAudit: [{ action: HOSTILE, entity: HOSTILE, entity_id: HOSTILE }],
    });
    for (const tab of ["content", "members", "audit"] as const) {
      state.teamTab = tab;
      show("teams");
      expect(page().querySelector("img")).toBeNull();
    }
    state.teamTab = "content";
    render();
    expect(texts("#team-workspace-title")).toEqual([HOSTILE]);
    expect(texts(".team-resource-row .resource-title")).toEqual([HOSTILE]);
    expect(texts(".release-note")).toEqual([HOSTILE]);
  });

  it.each([
    [1, ["1 Team", "1 member · Owner", "Members 1", "1 member", "1 invitation", "1 installation", "1 entry"]],
    [2, ["2 Teams", "2 members · Owner", "Members 2", "2 members", "2 invitations", "2 installations", "2 entries"]],
  ])("counts %i of everything in English, one in the singular", (count, expected) => {
    desktopI18n.setLocale("en-US");
    openTeam({ member_count: count }, count === 2 ? [{ id: "t2", name: "设计组", role: "member" }] : []);
    const many = <T,>(make: (index: number) => T) => Array.from({ length: count }, (_, index) => make(index));
    Object.assign(state, {
      teamInvitations: many((index) => ({ id: `i${index}`, role: "member", expires_at: "2026-04-01T00:00:00Z" })),
      teamInstallations: many((index) => ({ id: `n${index}`, target: "codex", status: "installed" })),
      teamAudit: many((index) => ({ action: `a${index}`, entity: "e" })),
    });
    const seen: (string | undefined)[] = [];
    for (const tab of ["members", "invitations", "installations", "audit"] as const) {
      state.teamTab = tab;
      show("teams");
      if (tab === "members") {
        seen.push(texts(".team-list-heading .team-count")[0], texts(".team-card.selected .team-card-meta")[0], texts('.team-tab[data-tab="members"]')[0]);
      }
      seen.push(texts(".team-panel-heading .team-count")[0]);
    }
    expect(seen).toEqual(expected);
  });

  it("leaves no Chinese fixed text in English, and keeps Team names and member names as written", () => {
    desktopI18n.setLocale("en-US");
    const HAN = /\p{Script=Han}/u;
    openTeam({ name: "成员", delete_after: DELETE_AFTER }, [{ id: "t2", name: "设计组", role: "member" }]);
    Object.assign(state, {
      teamError: "x",
      teamComposerOpen: true,
      teamInvitation: { token: "", teamId: "t1" },
      teamMembers: [member("u1", "owner"), member("m", "admin", { display_name: "", email: "" })],
      teamResources: [teamItem("p1", { description: "" })],
      teamReleases: { p1: [{ id: "r1", version: 1, source_release_id: "abcdefghij" }] },
      teamArtifacts: { "r1:codex": { id: "a", target: "codex", status: "ready", sha256: "f" } },
      teamInvitations: [{ id: "i1", role: "admin", expires_at: "2026-04-01T00:00:00Z" }],
      teamInstallations: [{ id: "n1", target: "codex", status: "installed" }],
      teamAudit: [{ action: "a", entity: "e" }],
    });
    const leftovers = new Set<string>();
    const collect = () => {
      const walker = document.createTreeWalker(page().querySelector(".page")!, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const owner = node.parentElement!;
        // User content: names, titles and the avatars' first characters.
        if (owner.closest(".resource-title, .member-row strong, .member-row small, .team-avatar")) continue;
        if (HAN.test(node.textContent!)) leftovers.add(node.textContent!.trim());
      }
      for (const element of page().querySelectorAll(".page [placeholder], .page [aria-label], .page [title]")) {
        for (const name of ["placeholder", "aria-label", "title"]) {
          const value = element.getAttribute(name);
          if (value && HAN.test(value)) leftovers.add(value);
        }
      }
    };
    for (const tab of ["content", "members", "invitations", "installations", "audit"] as const) {
      state.teamTab = tab;
      show("teams");
      collect();
    }
    state.activeTeamId = "";
    state.teams = [];
    render();
    collect();
    for (const account_state of ["guest", "pending"]) {
      state.user = { id: "u1", account_state };
      render();
      collect();
    }
    expect([...leftovers]).toEqual([]);
    state.user = { id: "u1", email: "me@example.com", account_state: "registered" };
    openTeam({ name: "成员" });
    state.teamMembers = [member("m", "member", { display_name: "管理员" })];
    state.teamTab = "members";
    render();
    expect(texts(".team-card .team-name")).toEqual(["成员"]);
    expect(texts(".member-row strong")).toEqual(["管理员"]);
  });
});
