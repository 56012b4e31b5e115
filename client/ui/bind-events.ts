// Wiring of the freshly rendered page. Controls name what they do in markup
// (`data-action`, `data-view`); forms and a few fields are found by id.
// Handlers vanish with the page they were attached to.
import { checkForDesktopUpdate, installDesktopUpdate } from "../core/settings/desktop-update";
import { loadInsertPermissionStatus } from "../core/settings/insert-permission";
import { updateDesktopLocale } from "../core/settings/locale";
import { deleteResource, undoDeletion } from "../core/library/deletion";
import { toggleFavorite } from "../core/library/favorite";
import { insertResource, type VariableValues } from "../core/library/handover";
import { openResourceDetail, selectResource } from "../core/navigation";
import { forgetRememberedValues, setRememberValues } from "../core/library/remembered-values";
import { dismissNotice } from "../core/notices";
import { restartOnboarding, setHomeQuickUseCollapsed, skipOnboarding } from "../core/settings/preferences";
import type { View } from "../core/state";
import { removeSearchFilter, setSearchQuery } from "../core/library/resource-selection";
import { runRequestedPass } from "../core/render";
import { discardQueuedChange, retryQueuedChanges, toggleSyncQueue } from "../core/sync/queue-menu";
import { shareResourceToTeam } from "../core/teams/sharing";
import { loadTemplates, selectTemplate, useTemplateResource } from "../core/library/templates";
import { disableWindowShortcut, saveWindowShortcut, toggleWindowShortcutCapture } from "../core/settings/window-shortcut";
import { setShortcutOpensSearch } from "../core/settings/shortcut-opens-search";
import { quitApp, setKeepRunningInBackground, setStartAtLogin } from "../core/settings/background";
import { ACCOUNT_CLICK_ACTIONS, bindAccountForms } from "./account-actions";
import { announceResults } from "./announcements";
import { fieldText, idOf, listen, onSubmit, type ControlAction } from "./controls";
import {
  onCreateBodyInput,
  onCreateFieldEdited,
  openCreateEditor,
  openDuplicateEditor,
  openEditEditor,
  regenerateMetadata,
  submitCreateForm,
} from "./create-editor";
import { copyResource, copyTemplateBody, copyToggleCommand } from "./handover";
import { launcherResults, moreLauncherRows } from "./launcher";
import type { Markup } from "./markup";
import { returnFromCreate, returnFromDetail, returnFromLauncher, switchView, viewSamples } from "./navigation";
import { localizeDesktopChrome } from "./localize-chrome";
import { bindTeamForms, TEAM_CHANGE_ACTIONS, TEAM_CLICK_ACTIONS } from "./team-actions";

function variableValues(form: HTMLFormElement): VariableValues {
  return Object.fromEntries([...form.querySelectorAll("textarea")].map((field) => [field.name, field.value]));
}

// In the detail view the variable form is checked first, with the browser's
// own hints, and its values fill the inserted text.
function insertFromControl(control: HTMLElement): void {
  const form = document.getElementById("use-form");
  if (!(form instanceof HTMLFormElement)) {
    void insertResource(idOf(control));
    return;
  }
  if (form.reportValidity()) void insertResource(idOf(control), variableValues(form));
}

function withCreateForm(action: (form: HTMLFormElement) => void): void {
  const form = document.getElementById("create-form");
  if (form instanceof HTMLFormElement) action(form);
}

// The chip goes with its filter; typing goes on in the search field.
function removeFilterChip(control: HTMLElement): void {
  removeSearchFilter(control.dataset.filter ?? "");
  runRequestedPass();
  document.getElementById("launcher-search")?.focus();
}

const SHELL_CLICK_ACTIONS: Readonly<Record<string, ControlAction>> = {
  "dismiss-notice": dismissNotice,
  "back-from-detail": returnFromDetail,
  "back-from-create": returnFromCreate,
  "back-from-launcher": returnFromLauncher,
  "skip-onboarding": skipOnboarding,
  "reset-onboarding": restartOnboarding,
  "view-samples": viewSamples,
  "start-create": () => openCreateEditor("prompt"),
  "open-create": () => openCreateEditor("prompt"),
  "duplicate-resource": (control) => openDuplicateEditor(idOf(control)),
  "edit-resource": (control) => openEditEditor(idOf(control)),
  "toggle-favorite": (control) => void toggleFavorite(idOf(control)),
  "delete-resource": (control) => void deleteResource(idOf(control)),
  "undo-delete": () => void undoDeletion(),
  "toggle-sync-queue": () => void toggleSyncQueue(),
  "retry-sync-queue": () => void retryQueuedChanges(),
  "discard-queued-change": (control) => void discardQueuedChange(idOf(control)),
  "hide-home-quick-use": () => setHomeQuickUseCollapsed(true),
  "show-home-quick-use": () => setHomeQuickUseCollapsed(false),
};

const ITEM_CLICK_ACTIONS: Readonly<Record<string, ControlAction>> = {
  "select-resource": (control) => selectResource(idOf(control)),
  "open-detail": (control) => openResourceDetail(idOf(control), "launcher"),
  "copy-resource": (control) => void copyResource(idOf(control)),
  "insert-resource": insertFromControl,
  "confirm-sensitive-share": (control) => void shareResourceToTeam(idOf(control), control.dataset.teamId ?? "", true),
  "refresh-templates": () => void loadTemplates(),
  "select-template": (control) => selectTemplate(idOf(control)),
  "use-template": (control) => void useTemplateResource(idOf(control)),
  "copy-template": (control) => void copyTemplateBody(idOf(control)),
  "regenerate-metadata": () => withCreateForm(regenerateMetadata),
  "remove-search-filter": removeFilterChip,
};

const CLICK_ACTIONS: Readonly<Record<string, ControlAction>> = {
  ...SHELL_CLICK_ACTIONS,
  ...ITEM_CLICK_ACTIONS,
  ...ACCOUNT_CLICK_ACTIONS,
  ...TEAM_CLICK_ACTIONS,
  "capture-window-shortcut": toggleWindowShortcutCapture,
  "save-window-shortcut": () => void saveWindowShortcut(),
  "disable-window-shortcut": () => void disableWindowShortcut(),
  "copy-toggle-command": () => void copyToggleCommand(),
  "refresh-insert-permission": () => void loadInsertPermissionStatus(),
  "check-desktop-update": () => void checkForDesktopUpdate(),
  "install-desktop-update": () => void installDesktopUpdate(),
  "forget-remembered-values": (control) => void forgetRememberedValues(idOf(control)),
  "forget-all-remembered-values": () => void forgetRememberedValues(),
  "quit-app": () => void quitApp(),
};

const CHANGE_ACTIONS: Readonly<Record<string, ControlAction>> = {
  "set-ui-locale": (control) => void updateDesktopLocale((control as HTMLSelectElement).value),
  "set-remember-values": (control) => void setRememberValues((control as HTMLInputElement).checked),
  "set-shortcut-opens-search": (control) => setShortcutOpensSearch((control as HTMLInputElement).checked),
  "set-start-at-login": (control) => void setStartAtLogin((control as HTMLInputElement).checked),
  "set-keep-running": (control) => void setKeepRunningInBackground((control as HTMLInputElement).checked),
  ...TEAM_CHANGE_ACTIONS,
};

// Parts drawn after the render pass are translated and wired like it.
function wirePart(element: HTMLElement): void {
  localizeDesktopChrome(element);
  bindEvents(element);
}

function replacePart(old: Element, markup: Markup): void {
  const template = document.createElement("template");
  template.innerHTML = markup.text;
  const fresh = template.content.firstElementChild as HTMLElement;
  old.replaceWith(fresh);
  wirePart(fresh);
}

// Every keystroke searches and redraws the results at once, and the pane
// when another item is selected: laying out the same preview again would
// cost much of a frame for nothing. The field itself stays, so its focus,
// caret and an input method's composition are never disturbed.
// `selectedId` stays too: an item filtered out and back in is selected again.
function bindLauncherSearch(root: HTMLElement): void {
  const search = root.querySelector<HTMLInputElement>("#launcher-search");
  const results = root.querySelector<HTMLElement>(".launcher-layout");
  if (!search || !results) return;
  const setQuery = () => {
    setSearchQuery(search.value);
    const { panel, pane, shownId } = launcherResults();
    replacePart(results.querySelector(".results-panel")!, panel);
    const shown = results.querySelector<HTMLElement>(".launcher-pane")!;
    if (shown.dataset.shows !== shownId) replacePart(shown, pane);
    announceResults(results);
  };
  // The query follows once an input method's composed text is committed.
  listen(search, "input", (event) => {
    if (!(event as InputEvent).isComposing) setQuery();
  });
  listen(search, "compositionend", setQuery);
}

// More launcher rows are drawn once the list's end comes within a window's
// height of view.
function bindLauncherRows(root: HTMLElement): void {
  const list = root.querySelector<HTMLElement>(".result-list");
  const end = root.querySelector<HTMLElement>(".result-list-end");
  if (!list || !end) return;
  const observer = new IntersectionObserver(
    (entries) => {
      // A report queued before a redraw replaced the list comes to nothing.
      if (!list.isConnected || !entries.some((entry) => entry.isIntersecting)) return;
      const { rows, more } = moreLauncherRows(list.querySelectorAll(".launcher-result").length);
      const holder = root.ownerDocument.createElement("div");
      holder.innerHTML = rows.text;
      wirePart(holder);
      list.append(...holder.children);
      // Observed afresh, the end reports again while it is still in reach.
      observer.unobserve(end);
      if (more) observer.observe(end);
      else end.remove();
    },
    { rootMargin: "0px 0px 100% 0px" },
  );
  observer.observe(end);
}

function bindCreateForm(root: HTMLElement): void {
  const form = root.querySelector("#create-form");
  if (!(form instanceof HTMLFormElement)) return;
  listen(form.querySelector("#create-body"), "input", () => onCreateBodyInput(form));
  for (const selector of ["#create-title-input", "#create-description-input"]) {
    const field = form.querySelector<HTMLInputElement>(selector);
    if (field) listen(field, "input", () => onCreateFieldEdited(form, field));
  }
  const kind = form.querySelector<HTMLSelectElement>("#create-kind");
  if (kind) listen(kind, "change", () => onCreateFieldEdited(form, kind));
  onSubmit(form, (target) => void submitCreateForm(target));
}

export function bindEvents(root: HTMLElement): void {
  for (const control of root.querySelectorAll<HTMLElement>("[data-view]")) {
    // The views' own markup names the targets.
    const target = control.dataset.view as View;
    listen(control, "click", () => switchView(target));
  }
  for (const control of root.querySelectorAll<HTMLElement>("[data-action]")) {
    const name = control.dataset.action ?? "";
    const click = CLICK_ACTIONS[name];
    if (click) listen(control, "click", (event) => click(control, event));
    const change = CHANGE_ACTIONS[name];
    if (change) listen(control, "change", (event) => change(control, event));
  }
  bindLauncherSearch(root);
  bindLauncherRows(root);
  onSubmit(root.querySelector("#use-form"), (form) => void copyResource(idOf(form), variableValues(form)));
  onSubmit(root.querySelector("#share-to-team-form"), (form) =>
    void shareResourceToTeam(idOf(form), fieldText(form, "team_id"), false),
  );
  bindCreateForm(root);
  bindAccountForms(root);
  bindTeamForms(root);
}
