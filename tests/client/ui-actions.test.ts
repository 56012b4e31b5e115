import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../client/core/teams/operations", () => {
  const names = [
    "changeTeamMemberRole", "createDesktopTeam", "createTeamContent", "createTeamInvitation", "installTeamArtifact",
    "joinDesktopTeam", "leaveActiveTeam", "loadTeamArtifact", "removeTeamInstallation", "removeTeamMember",
    "renameActiveTeam", "restoreActiveTeam", "revokeTeamInvitation", "rollbackTeamRelease",
    "scheduleActiveTeamDeletion", "toggleTeamReleases", "transferTeamOwnership",
  ];
  return Object.fromEntries(names.map((name) => [name, vi.fn(async () => undefined)]));
});
vi.mock("../../client/core/teams/workspace", () => ({ activateTeam: vi.fn(async () => undefined), refreshTeams: vi.fn(async () => []) }));
vi.mock("../../client/core/teams/sharing", () => ({ shareResourceToTeam: vi.fn(async () => undefined) }));
vi.mock("../../client/core/session/sign-out", () => ({ signOut: vi.fn(async () => undefined) }));
vi.mock("../../client/core/session/account-binding", () => ({ bindDesktopGuestAccount: vi.fn(async () => undefined) }));
vi.mock("../../client/ui/password-reset", () => ({ requestDesktopPasswordReset: vi.fn(async () => undefined) }));
vi.mock("../../client/core/settings/locale", () => ({ updateDesktopLocale: vi.fn(async () => undefined) }));

import * as binding from "../../client/core/session/account-binding";
import * as locale from "../../client/core/settings/locale";
import * as signOut from "../../client/core/session/sign-out";
import { state } from "../../client/core/state";
import * as teams from "../../client/core/teams/operations";
import * as sharing from "../../client/core/teams/sharing";
import * as workspace from "../../client/core/teams/workspace";
import { bindEvents } from "../../client/ui/bind-events";
import * as reset from "../../client/ui/password-reset";
import { startSignedIn } from "./support/ui-app";

// A page of the given markup, wired as a render pass wires it.
function wired(markup: string): HTMLElement {
  const root = document.getElementById("app")!;
  root.innerHTML = markup;
  bindEvents(root);
  return root;
}

beforeEach(() => {
  vi.useFakeTimers();
  startSignedIn();
  vi.clearAllMocks();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the controls hand their arguments to the operations", () => {
  it.each([
    ['<button data-action="activate-team" data-id="t1">', () => expect(workspace.activateTeam).toHaveBeenCalledWith("t1")],
    ['<button data-action="load-team-releases" data-id="p1">', () => expect(teams.toggleTeamReleases).toHaveBeenCalledWith("p1")],
    ['<button data-action="rollback-team-release" data-id="p1" data-release-id="r2">', () => expect(teams.rollbackTeamRelease).toHaveBeenCalledWith("p1", "r2")],
    ['<button data-action="remove-team-member" data-user-id="u2">', () => expect(teams.removeTeamMember).toHaveBeenCalledWith("u2")],
    ['<button data-action="transfer-team-ownership" data-user-id="u3">', () => expect(teams.transferTeamOwnership).toHaveBeenCalledWith("u3")],
    ['<button data-action="revoke-team-invitation" data-id="i1">', () => expect(teams.revokeTeamInvitation).toHaveBeenCalledWith("i1")],
    ['<button data-action="load-team-artifact" data-id="p1" data-release-id="r1" data-target="codex">', () => expect(teams.loadTeamArtifact).toHaveBeenCalledWith("p1", "r1", "codex")],
    ['<button data-action="install-team-artifact" data-artifact-id="a1" data-target="codex">', () => expect(teams.installTeamArtifact).toHaveBeenCalledWith("a1", "codex")],
    ['<button data-action="remove-team-installation" data-id="n1">', () => expect(teams.removeTeamInstallation).toHaveBeenCalledWith("n1")],
    ['<button data-action="delete-team">', () => expect(teams.scheduleActiveTeamDeletion).toHaveBeenCalled()],
    ['<button data-action="confirm-sensitive-share" data-id="p1" data-team-id="t1">', () => expect(sharing.shareResourceToTeam).toHaveBeenCalledWith("p1", "t1", true)],
    ['<button data-action="sign-out">', () => expect(signOut.signOut).toHaveBeenCalled()],
  ])("%s", (markup, check) => {
    wired(markup).querySelector<HTMLElement>("button")!.click();
    check();
  });

  it("changes a member's role and the display language on change, not on click", () => {
    const root = wired(`<select data-action="change-team-member-role" data-user-id="u4"><option value="member">m</option><option value="admin">a</option></select>
      <select data-action="set-ui-locale"><option value="system">s</option><option value="en-US">e</option></select>`);
    const [role, language] = [...root.querySelectorAll("select")];
    role!.click();
    expect(teams.changeTeamMemberRole).not.toHaveBeenCalled();
    role!.value = "admin";
    role!.dispatchEvent(new Event("change"));
    language!.value = "en-US";
    language!.dispatchEvent(new Event("change"));
    expect(teams.changeTeamMemberRole).toHaveBeenCalledWith("u4", "admin");
    expect(locale.updateDesktopLocale).toHaveBeenCalledWith("en-US");
  });

  it("submits the Team forms with their fields and suppresses the browser's submission", () => {
    const root = wired(`
      <form id="team-create-form"><input name="name" value="新团队"></form>
      <form id="team-join-form"><input name="token" value="tok"></form>
      <form id="team-content-form"><input name="title" value="标题"><input name="description" value="说明">
        <textarea name="body">正文</textarea><select name="kind"><option value="content_skill" selected>w</option></select></form>
      <form id="share-to-team-form" data-id="p1"><select name="team_id"><option value="t9" selected>t</option></select></form>`);
    const submitted = [...root.querySelectorAll("form")].map((form) => {
      const event = new Event("submit", { cancelable: true });
      form.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(submitted).toEqual([true, true, true, true]);
    expect(teams.createDesktopTeam).toHaveBeenCalledWith("新团队");
    expect(teams.joinDesktopTeam).toHaveBeenCalledWith("tok");
    expect(teams.createTeamContent).toHaveBeenCalledWith({ title: "标题", description: "说明", body: "正文", kind: "content_skill" });
    expect(sharing.shareResourceToTeam).toHaveBeenCalledWith("p1", "t9", false);
  });

  it("opens, edits in and closes the Team composer only while a Team is open, and keeps tabs to the known ones", () => {
    const markup = `<button data-action="open-team-composer">o</button><button data-action="edit-team-resource" data-id="p7">e</button>
      <button data-action="close-team-composer">c</button><button data-action="set-team-tab" data-tab="audit">a</button>
      <button data-action="set-team-tab" data-tab="bogus">b</button>`;
    const click = (selector: string) => wired(markup).querySelector<HTMLElement>(selector)!.click();
    click('[data-action="open-team-composer"]');
    expect(state.teamComposerOpen).toBe(false);
    state.activeTeamId = "t1";
    state.teamTab = "members";
    click('[data-action="edit-team-resource"]');
    expect(state).toMatchObject({ teamComposerOpen: true, teamEditingId: "p7", teamTab: "content" });
    click('[data-action="close-team-composer"]');
    expect(state).toMatchObject({ teamComposerOpen: false, teamEditingId: "" });
    click('[data-tab="audit"]');
    expect(state.teamTab).toBe("audit");
    click('[data-tab="bogus"]');
    expect(state.teamTab).toBe("content");
  });

  it("binds the guest account with the form's fields and offers the password reset only for an existing account", () => {
    const root = wired(`<form id="desktop-bind-account-form">
      <label><input type="radio" name="action" value="register" checked></label>
      <label><input type="radio" name="action" value="login"></label>
      <input name="display_name" value="小明"><input name="email" value="a@b.c"><input name="password" value="pw">
      <select name="mode"><option value="discard" selected>d</option></select>
      <button type="button" data-action="request-password-reset">r</button></form>`);
    const resetButton = root.querySelector<HTMLButtonElement>('[data-action="request-password-reset"]')!;
    expect(resetButton.hidden).toBe(true);
    const login = root.querySelector<HTMLInputElement>('input[value="login"]')!;
    login.checked = true;
    login.dispatchEvent(new Event("change", { bubbles: true }));
    expect(resetButton.hidden).toBe(false);
    resetButton.click();
    expect(reset.requestDesktopPasswordReset).toHaveBeenCalledWith(root.querySelector("form"));
    root.querySelector("form")!.dispatchEvent(new Event("submit", { cancelable: true }));
    expect(binding.bindDesktopGuestAccount).toHaveBeenCalledWith({
      action: "login",
      email: "a@b.c",
      password: "pw",
      display_name: "小明",
      mode: "discard",
    });
  });
});
