// Client entry point, loaded deferred by the start document (after the locale
// runtime). Importing the core creates `state`: the template cache is read and
// `uiLocale` takes the locale resolved from the system's languages. The rest
// of the start-up runs here, once, in this order.
import { bindNativeUpdateEvents, checkDesktopUpdateOnStartup } from "./core/settings/desktop-update";
import { connectEvents } from "./core/sync/events";
import { hostBridge } from "./core/platform/host";
import { loadInsertPermissionStatus } from "./core/settings/insert-permission";
import { loadCachedDesktopLocale, loadDesktopLocalePreferences } from "./core/settings/locale";
import { initializeDesktop } from "./core/session/start";
import { state } from "./core/state";
import { setSyncPassHooks, syncAll } from "./core/sync/sync";
import { loadWindowShortcutSettings } from "./core/settings/window-shortcut";
import { loadBackgroundSettings } from "./core/settings/background";
import { loadShortcutOpensSearch } from "./core/settings/shortcut-opens-search";
import "./ui/install";

// Returning connectivity resumes a signed-in session: a sync and the language
// preferences, side by side. A failed sync is already shown as its warning.
function onConnectivityRestored(): void {
  if (!state.user) return;
  syncAll().catch(() => undefined);
  void loadDesktopLocalePreferences();
}

// The session start, then a mark on the page container that the host bridge
// has answered (a check outside the page can see it).
async function startSession(): Promise<void> {
  await initializeDesktop();
  const app = document.getElementById("app");
  if (app && hostBridge()) app.dataset.hostBridge = "ready";
}

setSyncPassHooks({ openEventChannel: connectEvents });
window.addEventListener("online", onConnectivityRestored);
bindNativeUpdateEvents();
// Nobody is signed in yet, so the anonymous choice applies.
loadCachedDesktopLocale();
loadShortcutOpensSearch();
// The settings' host state, asked for beside the session start.
void loadWindowShortcutSettings();
void loadBackgroundSettings();
void checkDesktopUpdateOnStartup();
void loadInsertPermissionStatus();
void startSession();
