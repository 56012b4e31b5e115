// The settings view: display language, the global window shortcut with its
// key capture, running in the background, the insertion-permission check and
// application updates.
import { WINDOW_TOGGLE_SHORTCUT } from "../core/constants";
import { desktopUpdateIsBusy } from "../core/settings/desktop-update";
import { hostBridge } from "../core/platform/host";
import { desktopI18n } from "../core/i18n";
import { hasWindowShortcutConflict, shortcutDisplayValue } from "../core/settings/shortcut-rules";
import { state, type UiLocalePreference } from "../core/state";
import { html, type Interpolation, type Markup } from "./markup";

const t = (key: string, params?: Record<string, unknown>): string => desktopI18n.t(key, params);

type StatusClass = "success" | "warning" | "muted";

function statusLine(text: string, statusClass: StatusClass): Markup {
  return html`<p class="shortcut-status ${statusClass}">${text}</p>`;
}

interface SettingsCard {
  id: string;
  icon: string;
  colour: "blue" | "purple" | "green";
  title: string;
  description: string;
  body: Interpolation;
}

function settingsCard({ id, icon, colour, title, description, body }: SettingsCard): Markup {
  return html`<article class="settings-card card ${id}" aria-labelledby="${id}-title">
    <div class="settings-card-heading">
      <span class="settings-icon ${colour}" aria-hidden="true">${icon}</span>
      <div class="settings-card-text">
        <h2 id="${id}-title">${title}</h2>
        <p>${description}</p>
      </div>
    </div>
    ${body}
  </article>`;
}

const LOCALE_CHOICES: readonly [UiLocalePreference, string][] = [
  ["system", "language.auto"],
  ["zh-CN", "language.zh-CN"],
  ["en-US", "language.en-US"],
];

export function desktopLocalePickerMarkup(): Markup {
  const label = t("language.label");
  return html`<label class="language-picker">
    <span class="field-label">${label}</span>
    <select data-action="set-ui-locale" aria-label="${label}">
      ${LOCALE_CHOICES.map(
        ([value, key]) =>
          html`<option value="${value}"${state.uiLocalePreference === value && html` selected`}>${t(key)}</option>`,
      )}
    </select>
  </label>`;
}

function preferencesCard(): Markup {
  return settingsCard({
    id: "preferences-card",
    icon: "⚙",
    colour: "blue",
    title: t("settings.applicationTitle"),
    description: t("settings.applicationDescription"),
    body: html`<div class="settings-row">
      <div class="settings-row-text">
        <h3>${t("settings.languageTitle")}</h3>
        <p>${t("settings.languageDescription")}</p>
      </div>
      ${desktopLocalePickerMarkup()}
    </div>`,
  });
}

function shortcutStatus(): Markup {
  const statusClass: StatusClass =
    state.windowShortcutRegistered ? "success" : state.windowShortcut || !state.windowShortcutAvailable ? "warning" : "muted";
  const text = state.windowShortcutLoading
    ? t("common.loading")
    : !state.windowShortcutAvailable
      ? t("settings.shortcut.sessionUnavailable")
      : !state.windowShortcut
        ? t("settings.shortcut.disabled")
        : state.windowShortcutRegistered
          ? t("settings.shortcut.registered")
          : t("settings.shortcut.unavailable");
  return statusLine(text, statusClass);
}

// Where the window shortcut cannot work (no global shortcuts in this session,
// or the combination was not registered), the desktop's own keyboard
// settings can run the command that toggles the window.
function toggleCommandAdvice(): Interpolation {
  const unregistered = state.windowShortcut !== "" && !state.windowShortcutRegistered;
  if (state.windowShortcutLoading || (state.windowShortcutAvailable && !unregistered)) return "";
  return html`<div class="toggle-command">
    <p>${t("settings.shortcut.bindCommand")}</p>
    <div class="toggle-command-row">
      <code>${state.windowToggleCommand}</code>
      <button type="button" data-action="copy-toggle-command">${t("settings.shortcut.copyCommand")}</button>
    </div>
  </div>`;
}

function shortcutCard(): Markup {
  const { windowShortcutBusy: busy, windowShortcutLoading: loading, windowShortcutCapturing: capturing } = state;
  const draft = state.windowShortcutDraft;
  const conflict = hasWindowShortcutConflict(draft);
  const error = conflict ? t("settings.shortcut.captureConflict") : state.windowShortcutError;
  // Without global shortcuts in this session nothing could be registered.
  const unavailable = !state.windowShortcutAvailable;
  const saveDisabled = busy || loading || capturing || draft.trim() === "" || conflict || unavailable;
  const disableDisabled = busy || loading || state.windowShortcut === "";
  return settingsCard({
    id: "shortcut-card",
    icon: "⌨",
    colour: "blue",
    title: t("settings.shortcut.label"),
    description: t("settings.shortcut.captureHint"),
    // The capture button is named by the card's title and the shortcut it
    // shows ("全局快捷键 Ctrl+Alt+Space"); what pressing it does is its description.
    body: html`<div class="shortcut-field">
        <button type="button" id="window-shortcut-capture" class="shortcut-capture${capturing ? " capturing" : ""}" data-action="capture-window-shortcut" aria-labelledby="shortcut-card-title window-shortcut-capture" aria-describedby="window-shortcut-hint${error && " window-shortcut-error"}"${(busy || loading || unavailable) && html` disabled`}>${capturing ? t("settings.shortcut.capturing") : shortcutDisplayValue(draft)}</button>
        <span id="window-shortcut-hint" class="visually-hidden">${t("settings.shortcut.capture")}</span>
        ${shortcutStatus()}
      </div>
      ${error && html`<p id="window-shortcut-error" class="settings-error">${error}</p>`}
      ${toggleCommandAdvice()}
      <div class="settings-actions">
        <button type="button" class="primary" data-action="save-window-shortcut"${saveDisabled && html` disabled`}>${t("settings.shortcut.save")}</button>
        <button type="button" data-action="disable-window-shortcut"${disableDisabled && html` disabled`}>${t("settings.shortcut.disable")}</button>
      </div>
      ${shortcutOpensSearchRow()}`,
  });
}

// Start at login and keep running: the host keeps both; without a host
// there is no process to keep.
function backgroundCard(): Markup | null {
  if (!hostBridge()) return null;
  const settings = state.backgroundSettings;
  const disabled = settings === null || state.backgroundSettingsBusy;
  const row = (id: string, action: string, title: string, hint: string, checked: boolean): Markup =>
    html`<div class="settings-row">
      <div class="settings-row-text">
        <h3 id="${id}-title">${title}</h3>
        <p>${hint}</p>
      </div>
      <input type="checkbox" id="${id}" data-action="${action}" aria-labelledby="${id}-title"${checked && html` checked`}${disabled && html` disabled`}>
    </div>`;
  return settingsCard({
    id: "background-card",
    icon: "◐",
    colour: "purple",
    title: t("settings.background.title"),
    description: t("settings.background.description"),
    body: html`${row("start-at-login", "set-start-at-login", t("settings.background.startAtLogin"), t("settings.background.startAtLoginHint"), settings?.startAtLogin === true)}
      ${row("keep-running", "set-keep-running", t("settings.background.keepRunning"), t("settings.background.keepRunningHint"), settings?.keepRunning === true)}
      ${state.backgroundSettingsError && html`<p class="settings-error">${state.backgroundSettingsError}</p>`}`,
  });
}

// Remembered values: on by default; switching it off forgets what is stored.
function rememberedValuesCard(): Markup {
  return settingsCard({
    id: "remembered-values-card",
    icon: "✎",
    colour: "green",
    title: t("settings.rememberValues.title"),
    description: t("settings.rememberValues.description"),
    body: html`<label class="settings-check">
        <input type="checkbox" data-action="set-remember-values"${state.rememberValues && html` checked`}>
        <span>${t("settings.rememberValues.toggle")}</span>
      </label>
      <div class="settings-actions">
        <button type="button" data-action="forget-all-remembered-values">${t("settings.rememberValues.clear")}</button>
      </div>`,
  });
}

function shortcutOpensSearchRow(): Markup {
  return html`<div class="settings-row">
    <div class="settings-row-text">
      <h3 id="shortcut-opens-search-title">快捷键打开快捷搜索</h3>
      <p>用快捷键显示窗口时，直接进入快捷搜索，可以马上输入。</p>
    </div>
    <input type="checkbox" id="shortcut-opens-search" data-action="set-shortcut-opens-search" aria-labelledby="shortcut-opens-search-title"${state.shortcutOpensSearch && html` checked`}>
  </div>`;
}

export function insertPermissionSettingsMarkup(): Markup {
  const loading = state.insertPermissionLoading;
  // Pending while a query runs or before the first report.
  const known = loading ? null : state.insertPermissionStatus;
  const pending = known === null;
  const ready = known?.ready === true;
  const overall = !known
    ? t("settings.insertPermission.checking")
    : !known.supported
      ? t("settings.insertPermission.unsupported")
      : known.ready
        ? t("settings.insertPermission.ready")
        : t("settings.insertPermission.needsAccessibility");
  const inputReady = state.insertPermissionStatus?.accessibility.ready === true;
  const row = pending
    ? t("common.loading")
    : t(inputReady ? "settings.insertPermission.inputReady" : "settings.insertPermission.inputDenied");
  return settingsCard({
    id: "insert-permission-card",
    icon: "⌁",
    colour: "purple",
    title: t("settings.insertPermission.title"),
    description: t("settings.insertPermission.description"),
    body: html`${statusLine(overall, ready ? "success" : pending ? "muted" : "warning")}
      <p class="insert-permission-row ${inputReady ? "success" : "warning"}">${row}</p>
      ${!pending && !ready && html`<p class="settings-hint">${t("settings.insertPermission.hint")}</p>`}
      ${state.insertPermissionError && html`<p class="settings-error">${state.insertPermissionError}</p>`}
      <div class="settings-actions">
        <button type="button"${!ready && html` class="primary"`} data-action="refresh-insert-permission"${loading && html` disabled`}>${loading ? t("settings.insertPermission.checking") : t("settings.insertPermission.check")}</button>
      </div>`,
  });
}

function offeredUpdate(): { version: string; notes: string } | null {
  const offered = state.pendingDesktopUpdate;
  if (state.desktopUpdateStatus !== "available" || !offered) return null;
  const { version, notes } = offered;
  if (typeof version !== "string" || version === "") return null;
  return { version, notes: typeof notes === "string" ? notes : "" };
}

function updateUnavailable(): boolean {
  return !hostBridge() || state.desktopUpdateCapability?.supported === false;
}

function updatePreparing(): boolean {
  return !state.desktopUpdateCapability || state.desktopUpdateStatus === "capability-checking";
}

function updateStatusText(): string {
  const status = state.desktopUpdateStatus;
  const offered = offeredUpdate();
  if (updateUnavailable()) return t("settings.updateUnavailable");
  if (updatePreparing()) return t("settings.updatePreparing");
  if (status === "checking") return t("settings.updateChecking");
  if (offered) return t("settings.updateAvailable", { version: offered.version });
  if (status === "latest") return t("settings.updateLatest");
  if (status === "verifying") return t("settings.updateVerifying");
  if (status === "installing" || status === "downloading") return t("settings.updateInstalling");
  if (status === "restarting") return t("settings.updateRestarting");
  const version = state.desktopUpdateCapability?.currentVersion;
  return version ? t("settings.currentVersion", { version }) : "";
}

function updateButton(): Markup {
  const busy = desktopUpdateIsBusy();
  if (updateUnavailable()) return html`<button type="button" disabled>${t("settings.updateUnavailableButton")}</button>`;
  if (updatePreparing()) return html`<button type="button" disabled>${t("settings.updatePreparing")}</button>`;
  if (offeredUpdate()) {
    return html`<button type="button" class="primary" data-action="install-desktop-update"${busy && html` disabled`}>${t("settings.installUpdate")}</button>`;
  }
  const status = state.desktopUpdateStatus;
  const label =
    status === "checking"
      ? t("settings.updateChecking")
      : status === "restarting"
        ? t("settings.updateRestarting")
        : t("settings.checkUpdate");
  return html`<button type="button" data-action="check-desktop-update"${busy && html` disabled`}>${label}</button>`;
}

/** The download, verification or installation under way; nothing otherwise. */
export function desktopUpdateProgressMarkup(): Markup | null {
  switch (state.desktopUpdateStatus) {
    case "downloading": {
      const progress = state.desktopUpdateProgress;
      const total = progress?.total ?? 0;
      if (!progress || total <= 0) return html`<p class="update-progress">${t("settings.updateProgressUnknown")}</p>`;
      const percent = Math.min(100, Math.round((progress.downloaded / total) * 100));
      return html`<div class="update-progress">
        <progress max="100" value="${percent}"></progress>
        <span>${t("settings.updateProgress", { percent })}</span>
      </div>`;
    }
    case "verifying":
      return html`<p class="update-progress">${t("settings.updateVerifying")}</p>`;
    case "installing":
      return html`<p class="update-progress">${t("settings.updateInstalling")}</p>`;
    default:
      return null;
  }
}

export function desktopUpdateSettingsMarkup(): Markup {
  const offered = offeredUpdate();
  const statusText = updateStatusText();
  return settingsCard({
    id: "update-card",
    icon: "↻",
    colour: "green",
    title: t("settings.updateTitle"),
    description: t("settings.updateDescription"),
    body: html`<p class="update-status${offered ? " available" : ""}">${statusText}</p>
      ${offered?.notes && html`<p class="update-notes"><strong>${t("settings.updateNotes")}</strong>${offered.notes}</p>`}
      ${desktopUpdateProgressMarkup()}
      ${state.desktopUpdateError && html`<p class="update-error">${state.desktopUpdateError}</p>`}
      <div class="settings-actions">${updateButton()}</div>`,
  });
}

export function renderSettings(): Markup {
  return html`<section class="settings-page" aria-labelledby="settings-title">
    <div class="page-heading">
      <div class="heading-text">
        <p class="eyebrow">${t("app.name")}</p>
        <h1 tabindex="-1" id="settings-title">${t("settings.title")}</h1>
        <p class="page-intro">${t("settings.desktopDescription")}</p>
      </div>
      <div class="page-actions">
        <button type="button" data-view="home">${t("settings.shortcut.back")}</button>
      </div>
    </div>
    ${preferencesCard()}
    ${shortcutCard()}
    <p class="settings-note">${t("settings.shortcut.default", { shortcut: shortcutDisplayValue(WINDOW_TOGGLE_SHORTCUT) })}</p>
    ${backgroundCard()}
    ${rememberedValuesCard()}
    ${insertPermissionSettingsMarkup()}
    ${desktopUpdateSettingsMarkup()}
  </section>`;
}
