// Small client-side preferences: the onboarding marker (shared by every
// account of the machine), and per account the home quick-use panel flag and
// the id of the personal workspace.
import { HOME_QUICK_USE_COLLAPSED_KEY_PREFIX, ONBOARDING_KEY, PERSONAL_WORKSPACE_KEY_PREFIX } from "../constants";
import { render } from "../render";
import { accountStorageKey, readStored, removeStored, writeStored } from "../platform/storage";
import { shortcutMode, state, storageAccountId, type View } from "../state";

export function markOnboardingDone(): void {
  writeStored(ONBOARDING_KEY, "done");
}

// The onboarding's way out to the home view, and the help view's way back into it.
export function skipOnboarding(): void {
  markOnboardingDone();
  state.view = "home";
  render();
}

export function restartOnboarding(): void {
  removeStored(ONBOARDING_KEY);
  state.view = "onboarding";
  render();
}

// The view after every successful start or sign-in.
export function landingView(): View {
  if (shortcutMode) return "launcher";
  return readStored(ONBOARDING_KEY) === "done" ? "home" : "onboarding";
}

export function loadHomeQuickUsePreference(): void {
  state.homeQuickUseCollapsed =
    readStored(accountStorageKey(HOME_QUICK_USE_COLLAPSED_KEY_PREFIX, storageAccountId())) === "1";
}

export function setHomeQuickUseCollapsed(collapsed: boolean): void {
  state.homeQuickUseCollapsed = collapsed;
  const key = accountStorageKey(HOME_QUICK_USE_COLLAPSED_KEY_PREFIX, storageAccountId());
  if (collapsed) writeStored(key, "1");
  else removeStored(key);
  render();
}

// The cached personal items carry the service's workspace id; an offline
// start, which cannot ask the service, needs it to show them.
export function rememberPersonalWorkspaceId(): void {
  if (state.personalWorkspaceId) {
    writeStored(accountStorageKey(PERSONAL_WORKSPACE_KEY_PREFIX, storageAccountId()), state.personalWorkspaceId);
  }
}

export function loadPersonalWorkspaceId(): void {
  state.personalWorkspaceId = readStored(accountStorageKey(PERSONAL_WORKSPACE_KEY_PREFIX, storageAccountId())) ?? "";
}
