// The controls of the Teams view and its forms.
import { selectResource, teamTabOf } from "../core/navigation";
import { state } from "../core/state";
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
} from "../core/teams/operations";
import { activateTeam } from "../core/teams/workspace";
import { closeTeamComposer, openTeamComposer, showTeamTab } from "../core/teams/active-team";
import { fieldText, idOf, onSubmit, type ControlAction } from "./controls";
import { copyText } from "./handover";
import { focusAfterRender } from "./navigation";
import { setNotice } from "../core/notices";

const userIdOf = (control: HTMLElement) => control.dataset.userId ?? "";

async function copyTeamInvitation(): Promise<void> {
  if (await copyText(state.teamInvitation?.token ?? "")) setNotice("邀请链接已复制。", "success");
  else setNotice("复制失败，请检查剪贴板权限。", "error");
}

export const TEAM_CLICK_ACTIONS: Readonly<Record<string, ControlAction>> = {
  "activate-team": (control) => void activateTeam(idOf(control)),
  "open-team-composer": () => openTeamComposer(""),
  "edit-team-resource": (control) => {
    if (openTeamComposer(idOf(control))) focusAfterRender('#team-content-form [name="title"]');
  },
  "close-team-composer": closeTeamComposer,
  "set-team-tab": (control) => showTeamTab(teamTabOf(control.dataset.tab) ?? "content"),
  "create-team-invitation": () => void createTeamInvitation(),
  "copy-team-invitation": () => void copyTeamInvitation(),
  "open-team-resource": (control) => selectResource(idOf(control)),
  "load-team-releases": (control) => void toggleTeamReleases(idOf(control)),
  "rollback-team-release": (control) => void rollbackTeamRelease(idOf(control), control.dataset.releaseId ?? ""),
  "rename-team": () => void renameActiveTeam(),
  "remove-team-member": (control) => void removeTeamMember(userIdOf(control)),
  "transfer-team-ownership": (control) => void transferTeamOwnership(userIdOf(control)),
  "leave-team": () => void leaveActiveTeam(),
  "delete-team": () => void scheduleActiveTeamDeletion(),
  "restore-team": () => void restoreActiveTeam(),
  "revoke-team-invitation": (control) => void revokeTeamInvitation(idOf(control)),
  "load-team-artifact": (control) =>
    void loadTeamArtifact(idOf(control), control.dataset.releaseId ?? "", control.dataset.target || undefined),
  "install-team-artifact": (control) =>
    void installTeamArtifact(control.dataset.artifactId ?? "", control.dataset.target ?? ""),
  "remove-team-installation": (control) => void removeTeamInstallation(idOf(control)),
};

export const TEAM_CHANGE_ACTIONS: Readonly<Record<string, ControlAction>> = {
  "change-team-member-role": (control) =>
    void changeTeamMemberRole(userIdOf(control), (control as HTMLSelectElement).value),
};

export function bindTeamForms(root: HTMLElement): void {
  onSubmit(root.querySelector("#team-create-form"), (form) => void createDesktopTeam(fieldText(form, "name")));
  onSubmit(root.querySelector("#team-join-form"), (form) => void joinDesktopTeam(fieldText(form, "token")));
  onSubmit(root.querySelector("#team-content-form"), (form) =>
    void createTeamContent({
      title: fieldText(form, "title"),
      description: fieldText(form, "description"),
      body: fieldText(form, "body"),
      kind: fieldText(form, "kind"),
    }),
  );
}
