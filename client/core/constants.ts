// Fixed values of the client layer.

export const ONBOARDING_KEY = "lumeno.desktop.onboarding.v1";
export const TEMPLATE_CACHE_KEY = "lumeno.desktop.template-cache.v1";

// The service address is a build setting, so every client of one build talks
// to the same service; the user cannot change it.
export const DEFAULT_API_BASE_URL = __LUMENO_API_BASE_URL__.replace(/\/+$/, "");
export const API_BASE_URL = `${DEFAULT_API_BASE_URL}/api/v1`;

export const DESKTOP_CLIENT_ID = "lumeno-desktop";
export const DESKTOP_DEVICE_NAME = "Lumeno Desktop";
export const KEYCHAIN_ACCOUNT = "active";
export const DEVICE_KEYCHAIN_ACCOUNT = "device-key";
export const DEVICE_KEY_PATTERN = /^[A-Za-z0-9._~-]{16,128}$/;

export type DesktopPlatform = "windows" | "macos" | "linux";

export function desktopPlatform(userAgent: string): DesktopPlatform {
  if (/windows/i.test(userAgent)) return "windows";
  if (userAgent.includes("Mac")) return "macos";
  return "linux";
}

export const DESKTOP_PLATFORM: DesktopPlatform = desktopPlatform(navigator.userAgent);

export const CREATE_DRAFT_KEY_PREFIX = "lumeno.desktop.create-draft.v1";
// Followed by the account and the item: one unfinished edit per item.
export const EDIT_DRAFT_KEY_PREFIX = "lumeno.desktop.edit-draft.v1";
export const UI_LOCALE_KEY_PREFIX = "lumeno.desktop.ui-locale.v1";
export const UI_LOCALE_PENDING_KEY_PREFIX = "lumeno.desktop.ui-locale-pending.v1";
export const HOME_QUICK_USE_COLLAPSED_KEY_PREFIX = "lumeno.desktop.home-quick-use-collapsed.v1";
// The service's id of the account's personal workspace, for an offline start.
export const PERSONAL_WORKSPACE_KEY_PREFIX = "lumeno.desktop.personal-workspace.v1";
// "1" while the account has switched remembered values off (they are on by default).
export const REMEMBER_VALUES_OFF_KEY_PREFIX = "lumeno.desktop.remember-values-off.v1";

export const WINDOW_TOGGLE_SHORTCUT = "CmdOrCtrl+Shift+Space";
// The installed program's command that toggles the window; the host names
// the running program instead where that is another one.
export const WINDOW_TOGGLE_COMMAND = "lumeno --toggle";
// "off" while the window shortcut keeps the page's view; absent, it opens into search.
export const SHORTCUT_OPENS_SEARCH_KEY = "lumeno.desktop.shortcut-opens-search.v1";
export const DESKTOP_INSERT_SHORTCUT = "CmdOrCtrl+Shift+V";
export const WINDOW_SHORTCUT_RESERVED: readonly string[] = Object.freeze(["CmdOrCtrl+Shift+V", "CmdOrCtrl+K"]);

export const LEGACY_SAMPLE_IDS: readonly string[] = Object.freeze(["sample-meeting-summary", "sample-pr-review"]);

export const INSERT_GUIDANCE =
  "点击“插入”后会自动回到刚才使用的应用并写入当前输入框；不会自动发送。无法写入时请使用“复制”。";

export const NAVIGATION_VIEWS = Object.freeze(["home", "launcher", "templates", "teams"] as const);
export type NavigationView = (typeof NAVIGATION_VIEWS)[number];

export const DESKTOP_UPDATE_BUSY_STATES: readonly string[] = Object.freeze([
  "capability-checking",
  "checking",
  "downloading",
  "verifying",
  "installing",
  "restarting",
]);

// The temporary id of the personal workspace until the service has named it.
export const PERSONAL_WORKSPACE_PLACEHOLDER = "personal";
