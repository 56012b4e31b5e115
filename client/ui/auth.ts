// The page shown while nobody is signed in: a guest start on this device, a
// sign-in in the system browser with the stages of that sign-in, and the
// application update box.
import { desktopUpdateIsBusy } from "../core/settings/desktop-update";
import { hostBridge } from "../core/platform/host";
import { desktopI18n } from "../core/i18n";
import { state } from "../core/state";
import { html, type Markup } from "./markup";
import { desktopUpdateProgressMarkup } from "./settings";

function signInStageText(): string {
  switch (state.authStage) {
    case "waiting":
      return desktopI18n.t("desktop.oauthWaiting");
    case "finishing":
      return desktopI18n.t("desktop.oauthFinishing");
    case "cancelling":
      return desktopI18n.t("desktop.oauthCancelling");
    default:
      // A guest start is busy without a stage and reads the same.
      return desktopI18n.t("desktop.oauthPreparing");
  }
}

// No browser could be opened: the address, to open in any browser.
function manualAddressMarkup(address: string): Markup {
  return html`<div class="auth-login-address">
    <p>无法打开系统浏览器。请复制下面的登录地址，在任意浏览器中打开并完成登录。</p>
    <input type="text" value="${address}" readonly spellcheck="false" aria-label="登录地址">
    <button type="button" class="primary small" data-action="copy-desktop-login-address">复制登录地址</button>
  </div>`;
}

function signInArea(bridgePresent: boolean): Markup {
  if (!state.authBusy) {
    return html`<button type="button" class="large" data-action="sign-in"${!bridgePresent && html` disabled`}>在浏览器中登录</button>`;
  }
  return html`<div class="auth-login-progress">
    <strong>${signInStageText()}</strong>
    ${state.authStage === "waiting" &&
    html`${state.authManualAddress
      ? manualAddressMarkup(state.authManualAddress)
      : html`<p>${desktopI18n.t("desktop.oauthWaitingHint")}</p>`}
      <div class="auth-login-actions">
        <button type="button" class="small" data-action="reopen-desktop-login">${desktopI18n.t("desktop.oauthReopen")}</button>
        <button type="button" class="text-button" data-action="cancel-desktop-login">${desktopI18n.t("common.cancel")}</button>
      </div>`}
  </div>`;
}

function offeredVersion(): string | null {
  const version = state.pendingDesktopUpdate?.version;
  return state.desktopUpdateStatus === "available" && typeof version === "string" && version !== "" ? version : null;
}

interface UpdateBoxContent {
  message: string;
  control?: Markup;
}

function updateBoxContent(): UpdateBoxContent {
  const capability = state.desktopUpdateCapability;
  const status = state.desktopUpdateStatus;
  const busy = desktopUpdateIsBusy();
  const checkLabel = desktopI18n.t("settings.checkUpdate");
  if (!capability || status === "capability-checking") return { message: desktopI18n.t("settings.updatePreparing") };
  if (!capability.supported || status === "unsupported") return { message: desktopI18n.t("settings.updateUnavailable") };
  const version = offeredVersion();
  if (version !== null) {
    return {
      message: desktopI18n.t("desktop.updateBeforeLogin", { version }),
      control: html`<button type="button" class="primary small" data-action="install-desktop-update"${busy && html` disabled`}>${desktopI18n.t("settings.installUpdate")}</button>`,
    };
  }
  switch (status) {
    case "checking":
      return { message: desktopI18n.t("settings.updateChecking") };
    case "downloading":
    case "installing":
      return { message: desktopI18n.t("settings.updateInstalling") };
    case "verifying":
      return { message: desktopI18n.t("settings.updateVerifying") };
    case "restarting":
      return { message: desktopI18n.t("settings.updateRestarting") };
    case "error":
      return {
        message: state.desktopUpdateError || desktopI18n.t("settings.updateFailed"),
        control: html`<button type="button" class="small" data-action="check-desktop-update">${checkLabel}</button>`,
      };
    default:
      return {
        message: capability.currentVersion
          ? desktopI18n.t("settings.currentVersion", { version: capability.currentVersion })
          : desktopI18n.t("settings.updatePreparing"),
        control: html`<button type="button" class="text-button" data-action="check-desktop-update"${busy && html` disabled`}>${checkLabel}</button>`,
      };
  }
}

// Drawn only with the host bridge: without it there is nothing to update.
export function renderAuthUpdateMarkup(): Markup | null {
  if (!hostBridge()) return null;
  const { message, control } = updateBoxContent();
  return html`<aside class="auth-update${offeredVersion() !== null && html` available`}">
    <strong>${desktopI18n.t("settings.updateTitle")}</strong>
    <p class="auth-update-message">${message}</p>
    ${state.desktopUpdateStatus === "downloading" && desktopUpdateProgressMarkup()}
    ${control}
  </aside>`;
}

export function renderAuth(): Markup {
  const bridgePresent = hostBridge() !== undefined;
  return html`<section class="auth-page" aria-labelledby="desktop-auth-title">
    <div class="auth-card card">
      <span class="brand-mark auth-logo" aria-hidden="true">${desktopI18n.t("app.name").charAt(0)}</span>
      <p class="eyebrow">桌面端账号</p>
      <h1 tabindex="-1" id="desktop-auth-title">先直接开始，也可登录后同步</h1>
      <p class="auth-intro">游客工作区只绑定当前设备；绑定账号后可跨设备同步、加入 Team。登录会在系统浏览器中完成，桌面 App 仅把会话令牌放在系统安全凭据库。</p>
      <div class="auth-actions">
        <button type="button" class="primary large" data-action="start-guest"${(state.authBusy || !bridgePresent) && html` disabled`}>${bridgePresent ? "不注册，直接开始" : "请使用原生桌面版"}</button>
        ${signInArea(bridgePresent)}
      </div>
      <p class="auth-note">账号登录或绑定后会初始化本机 SQLite 缓存、同步 Personal Space，并在网络恢复时重放离线变更。</p>
      ${renderAuthUpdateMarkup()}
    </div>
  </section>`;
}
