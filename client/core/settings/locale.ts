// The display-language preference: applied at once, kept per account in
// client-side storage, and synchronised with the service.
import { apiRequest } from "../platform/api";
import { UI_LOCALE_KEY_PREFIX, UI_LOCALE_PENDING_KEY_PREFIX } from "../constants";
import { desktopI18n, systemLanguages } from "../i18n";
import { setNotice } from "../notices";
import { pageSide } from "../page";
import { loadHomeQuickUsePreference } from "./preferences";
import { render } from "../render";
import { state, storageAccountId, type UiLocalePreference } from "../state";
import { accountStorageKey, readStored, removeStored, writeStored } from "../platform/storage";

const ANONYMOUS_ACCOUNT = "anonymous";
const PREFERENCES_PATH = "/me/preferences";

export function normalizeUILocale(value: unknown): UiLocalePreference {
  return value === "system" || value === "zh-CN" || value === "en-US" ? value : "system";
}

function localeKey(account: string): string {
  return accountStorageKey(UI_LOCALE_KEY_PREFIX, account);
}

function pendingLocaleKey(account: string): string {
  return accountStorageKey(UI_LOCALE_PENDING_KEY_PREFIX, account);
}

function hasSession(): boolean {
  return state.user !== null && state.accessToken !== "";
}

/** Puts `preference` in force; with `persist`, stores it for the current account. */
export function applyDesktopLocale(preference: unknown, persist = false): void {
  const normalized = normalizeUILocale(preference);
  state.uiLocalePreference = normalized;
  state.uiLocale = desktopI18n.setLocale(normalized === "system" ? systemLanguages() : normalized);
  pageSide().markLanguage(state.uiLocale);
  if (persist) writeStored(localeKey(storageAccountId()), normalized);
}

/** Applies the current account's stored preference without talking to the service. */
export function loadCachedDesktopLocale(): void {
  applyDesktopLocale(readStored(localeKey(storageAccountId())));
}

function patchPreference(locale: UiLocalePreference): Promise<Record<string, unknown>> {
  return apiRequest(PREFERENCES_PATH, { method: "PATCH", body: JSON.stringify({ locale }) });
}

/**
 * Applies the account's stored preference (adopting a choice made before
 * sign-in when the account has none), then reconciles it with the service:
 * a choice the service has not yet accepted is sent, otherwise the service's
 * value is fetched. Failures are silent and leave the local choice in force.
 */
export async function loadDesktopLocalePreferences(): Promise<void> {
  const account = storageAccountId();
  const own = normalizeUILocale(readStored(localeKey(account)));
  const guestChoice = normalizeUILocale(readStored(localeKey(ANONYMOUS_ACCOUNT)));
  const migrates = account !== ANONYMOUS_ACCOUNT && own === "system" && guestChoice !== "system";

  applyDesktopLocale(migrates ? guestChoice : own, true);
  loadHomeQuickUsePreference();
  if (!hasSession()) return;

  const storedPending = readStored(pendingLocaleKey(account));
  const pending = storedPending === null ? null : normalizeUILocale(storedPending);
  const toSend = pending ?? (migrates ? guestChoice : null);
  try {
    const answer = toSend === null ? await apiRequest(PREFERENCES_PATH) : await patchPreference(toSend);
    if (pending !== null) removeStored(pendingLocaleKey(account));
    if (migrates) removeStored(localeKey(ANONYMOUS_ACCOUNT));
    // Another account may have signed in while the request was under way.
    if (storageAccountId() !== account) return;
    const before = state.uiLocale;
    applyDesktopLocale(answer.locale, true);
    // Reloads after connectivity returns happen outside any render pass.
    if (state.uiLocale !== before) render();
  } catch {
    // Sent again by the next load.
    if (migrates) writeStored(pendingLocaleKey(account), guestChoice);
  }
}

/** The user's choice from the settings view: in force at once, then saved on the service. */
export async function updateDesktopLocale(preference: unknown): Promise<void> {
  applyDesktopLocale(preference, true);
  render();
  if (!hasSession()) return;

  const account = storageAccountId();
  const normalized = normalizeUILocale(preference);
  try {
    const answer = await patchPreference(normalized);
    removeStored(pendingLocaleKey(account));
    if (storageAccountId() === account) applyDesktopLocale(answer.locale, true);
    setNotice(desktopI18n.t("language.saved"), "success");
  } catch {
    writeStored(pendingLocaleKey(account), normalized);
    setNotice(desktopI18n.t("language.saveFailed"), "warning");
  }
}
