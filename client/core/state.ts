// The one in-memory record of the client layer. Every operation and view
// reads and writes it; nothing in it survives a restart by itself.
import { WINDOW_TOGGLE_COMMAND, WINDOW_TOGGLE_SHORTCUT } from "./constants";
import { emptyCreateDraft, type CreateDraft } from "./library/create-draft";
import { hostBridge } from "./platform/host";
import { desktopI18n } from "./i18n";
import type { OutboxRecord } from "./sync/outbox";
import type { Resource, ResourceKind } from "./library/resource-record";
import { readTemplateCache, type CatalogItem } from "./library/template-catalog";

export type View =
  | "loading"
  | "auth"
  | "onboarding"
  | "home"
  | "launcher"
  | "detail"
  | "create"
  | "teams"
  | "templates"
  | "bind-account"
  | "help"
  | "settings";

export type NoticeType = "info" | "success" | "warning" | "error";

// A control in the notice: its label and the `data-action` it runs.
export interface NoticeAction {
  label: string;
  name: string;
}

export interface Notice {
  id: number;
  text: string;
  type: NoticeType;
  action?: NoticeAction;
}

export type NavigationContext =
  | { view: "launcher"; query: string; selectedId: string | null; activeTeamId: string; teamTab: string }
  | { view: "teams"; activeTeamId: string; teamTab: string }
  | { view: "templates"; selectedTemplateId: string | null }
  | { view: "home" }
  // Where the user works, as the window shortcut's launcher found it: an
  // item's page and the editor, with their own way back.
  | { view: "detail"; selectedId: string; entry: NavigationContext | null }
  | { view: "create"; entry: NavigationContext | null };

export type SyncState = "signed_out" | "syncing" | "synced" | "offline";
export type AuthStage = "idle" | "preparing" | "waiting" | "finishing" | "cancelling";
export type AccountState = "guest" | "pending" | "registered";
export type TeamTab = "content" | "members" | "invitations" | "installations" | "audit";
export type UiLocale = "zh-CN" | "en-US";
export type UiLocalePreference = "system" | UiLocale;

export interface UserRecord {
  id: string;
  email?: string;
  display_name?: string;
  account_state?: AccountState | string;
  email_verified_at?: string | null;
  [field: string]: unknown;
}

// Records whose fields belong to the service and to the insertion and update
// flows; the client core only passes them along.
export type ServiceRecord = Record<string, unknown>;
export type TeamRole = "owner" | "admin" | "member";

// The Team records as the views read them, decoded once where the service's
// answer is read (team-records.ts): a missing or mistyped text is empty, a
// missing or mistyped number takes the default named beside it.

// `role` is the signed-in user's role; `delete_after` is set while the
// Team's deletion is scheduled. `member_count` defaults to 0.
export interface TeamSummary {
  id: string;
  name: string;
  role: TeamRole | string;
  member_count: number;
  delete_after: string;
}

export interface TeamMember {
  user_id: string;
  role: TeamRole | string;
  display_name: string;
  email: string;
}

// `version` defaults to 0.
export interface TeamRelease {
  id: string;
  version: number;
  created_at: string;
  note: string;
  source_release_id: string;
}

export interface TeamArtifact {
  id: string;
  target: string;
  status: string;
  sha256: string;
}

// `use_count` defaults to 0 and `max_uses` to 1.
export interface TeamInvitation {
  id: string;
  role: TeamRole | string;
  use_count: number;
  max_uses: number;
  expires_at: string;
  revoked_at: string;
}

// The invitation created last: `token` holds the join link made from the
// one-time token (empty when the service sent none).
export interface CreatedTeamInvitation extends TeamInvitation {
  token: string;
  teamId: string;
}

// `version` defaults to 0.
export interface TeamInstallation {
  id: string;
  target: string;
  version: number;
  status: string;
  installed_at: string;
}

export interface TeamAuditEntry {
  action: string;
  entity: string;
  entity_id: string;
  created_at: string;
}

export interface InsertPermissionStatus {
  supported: boolean;
  ready: boolean;
  accessibility: { ready: boolean; message: string };
}

export interface DesktopUpdateCapability {
  supported: boolean;
  currentVersion: string;
}

export interface ClientState {
  // Navigation and notices
  view: View;
  query: string;
  selectedId: string | null;
  selectedTemplateId: string | null;
  notice: Notice | null;
  detailEntry: NavigationContext | null;
  createEntry: NavigationContext | null;
  launcherEntry: NavigationContext | null;
  // Library and editor
  resources: Resource[];
  templates: CatalogItem[];
  templatesLoading: boolean;
  createKind: ResourceKind;
  // The form's draft: the new item's, or while `editing` the edit's.
  createDraft: CreateDraft;
  // The item the editor changes, and the version the edit started from;
  // null while it writes a new item.
  editing: { id: string; baseVersion: number } | null;
  homeQuickUseCollapsed: boolean;
  // Remembered values (library/remembered-values.ts): the setting, the
  // account's values by item id, and a count of their wholesale changes.
  rememberValues: boolean;
  rememberedValues: Record<string, Readonly<Record<string, string>>>;
  rememberedValuesRevision: number;
  // Account, session and sync
  user: UserRecord | null;
  device: ServiceRecord | null;
  deviceKey: string;
  accessToken: string;
  csrfToken: string;
  personalWorkspaceId: string;
  syncState: SyncState;
  // The outbox as last read, for the sync queue menu.
  queuedChanges: OutboxRecord[];
  syncQueueOpen: boolean;
  authBusy: boolean;
  authStage: AuthStage;
  // The sign-in page's address while no browser could be opened for it: the
  // user opens it in any browser. Empty otherwise.
  authManualAddress: string;
  // Teams
  teams: TeamSummary[];
  activeTeamId: string;
  teamMembers: TeamMember[];
  teamResources: Resource[];
  teamReleases: Record<string, TeamRelease[]>;
  teamInvitations: TeamInvitation[];
  teamInstallations: TeamInstallation[];
  teamAudit: TeamAuditEntry[];
  teamArtifacts: Record<string, TeamArtifact>;
  teamInvitation: CreatedTeamInvitation | null;
  teamBusy: boolean;
  teamError: string;
  teamComposerOpen: boolean;
  teamEditingId: string;
  teamTab: TeamTab;
  pendingSensitiveShare: { resourceId: string; teamId: string } | null;
  // Insertion
  insertBusy: boolean;
  insertArmed: boolean;
  // With the values filled in, remembered once the insertion is done.
  pendingInsertResource: { id: string; team: boolean; values?: Readonly<Record<string, string>> } | null;
  insertPermissionStatus: InsertPermissionStatus | null;
  insertPermissionLoading: boolean;
  insertPermissionError: string;
  // Application update
  pendingDesktopUpdate: ServiceRecord | null;
  desktopUpdateCapability: DesktopUpdateCapability | null;
  desktopUpdateStatus: string;
  desktopUpdateProgress: { downloaded: number; total: number | null } | null;
  desktopUpdateError: string;
  // Window shortcut
  windowShortcut: string;
  windowShortcutDraft: string;
  windowShortcutRegistered: boolean;
  // Whether this desktop session lets an application register global
  // shortcuts at all (a Wayland session does not).
  windowShortcutAvailable: boolean;
  // The command line that toggles the window, for the desktop's own
  // keyboard settings.
  windowToggleCommand: string;
  windowShortcutLoading: boolean;
  windowShortcutCapturing: boolean;
  windowShortcutBusy: boolean;
  windowShortcutError: string;
  // Whether showing the window by its shortcut opens the launcher's search.
  shortcutOpensSearch: boolean;
  // Running in the background, as the host reports it; null until it has
  // answered, and without a host.
  backgroundSettings: BackgroundSettings | null;
  backgroundSettingsBusy: boolean;
  backgroundSettingsError: string;
  // Display language
  uiLocalePreference: UiLocalePreference;
  uiLocale: UiLocale;
}

export interface BackgroundSettings {
  // An entry the desktop session reads at login starts Lumeno hidden.
  startAtLogin: boolean;
  // Closing the window hides it; quitting is in the account menu.
  keepRunning: boolean;
}

export interface StateEnvironment {
  templates: CatalogItem[];
  uiLocale: UiLocale;
  hostBridgePresent: boolean;
}

export function createInitialState({ templates, uiLocale, hostBridgePresent }: StateEnvironment): ClientState {
  return {
    view: "loading",
    query: "",
    selectedId: null,
    selectedTemplateId: null,
    notice: null,
    detailEntry: null,
    createEntry: null,
    launcherEntry: null,
    resources: [],
    templates,
    templatesLoading: false,
    createKind: "prompt",
    createDraft: emptyCreateDraft("prompt"),
    editing: null,
    homeQuickUseCollapsed: false,
    rememberValues: true,
    rememberedValues: {},
    rememberedValuesRevision: 0,
    user: null,
    device: null,
    deviceKey: "",
    accessToken: "",
    csrfToken: "",
    personalWorkspaceId: "",
    syncState: "signed_out",
    queuedChanges: [],
    syncQueueOpen: false,
    authBusy: false,
    authStage: "idle",
    authManualAddress: "",
    teams: [],
    activeTeamId: "",
    teamMembers: [],
    teamResources: [],
    teamReleases: {},
    teamInvitations: [],
    teamInstallations: [],
    teamAudit: [],
    teamArtifacts: {},
    teamInvitation: null,
    teamBusy: false,
    teamError: "",
    teamComposerOpen: false,
    teamEditingId: "",
    teamTab: "content",
    pendingSensitiveShare: null,
    insertBusy: false,
    insertArmed: false,
    pendingInsertResource: null,
    insertPermissionStatus: null,
    insertPermissionLoading: false,
    insertPermissionError: "",
    pendingDesktopUpdate: null,
    desktopUpdateCapability: hostBridgePresent ? null : { supported: false, currentVersion: "" },
    desktopUpdateStatus: hostBridgePresent ? "capability-checking" : "unsupported",
    desktopUpdateProgress: null,
    desktopUpdateError: "",
    windowShortcut: WINDOW_TOGGLE_SHORTCUT,
    windowShortcutDraft: WINDOW_TOGGLE_SHORTCUT,
    windowShortcutRegistered: false,
    windowShortcutAvailable: true,
    windowToggleCommand: WINDOW_TOGGLE_COMMAND,
    windowShortcutLoading: true,
    windowShortcutCapturing: false,
    windowShortcutBusy: false,
    windowShortcutError: "",
    shortcutOpensSearch: true,
    backgroundSettings: null,
    backgroundSettingsBusy: false,
    backgroundSettingsError: "",
    uiLocalePreference: "system",
    uiLocale,
  };
}

export const state: ClientState = createInitialState({
  templates: readTemplateCache(),
  uiLocale: desktopI18n.locale,
  hostBridgePresent: hostBridge() !== undefined,
});

// True when the start document was opened with `mode=launcher`.
export const shortcutMode = new URLSearchParams(window.location.search).get("mode") === "launcher";

export function signedInUserId(): string | null {
  const id = state.user?.id;
  return typeof id === "string" && id !== "" ? id : null;
}

// Guest and pending accounts are bound to this device: personal workspace
// only, no Teams.
export function isDeviceBoundAccount(user: UserRecord | null): boolean {
  return user?.account_state === "guest" || user?.account_state === "pending";
}

// `<account>` of the per-account stored keys.
export function storageAccountId(): string {
  return signedInUserId() ?? "anonymous";
}
