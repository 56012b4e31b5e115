// The `bind-account` view: a guest binds the guest workspace to a new or an
// existing account; an account whose e-mail is not verified yet is asked to
// verify it. Any other account followed a stale link and sees its home.
import { desktopI18n } from "../core/i18n";
import { state } from "../core/state";
import { renderHome } from "./home";
import { html, type Markup } from "./markup";

// The reset button starts hidden and follows the action selector once wired,
// without a render pass.
function bindingForm(): Markup {
  const busy = state.authBusy;
  return html`<section class="auth-page" aria-labelledby="desktop-bind-title">
    <form id="desktop-bind-account-form" class="auth-card card">
      <p class="eyebrow">保留当前内容</p>
      <h1 tabindex="-1" id="desktop-bind-title">绑定账号</h1>
      <p class="auth-intro">创建新账号会原样保留当前游客内容。登录已有账号时，可选择合并或放弃当前游客内容。密码只用于本次 HTTPS 请求，不会保存到桌面 App。</p>
      <label class="field">
        <span class="field-label">操作</span>
        <select name="action">
          <option value="register" selected>创建并绑定新账号</option>
          <option value="login">登录已有账号</option>
        </select>
      </label>
      <label class="field">
        <span class="field-label">显示名称（创建账号时必填）</span>
        <input type="text" name="display_name" maxlength="80" autocomplete="name">
      </label>
      <label class="field">
        <span class="field-label">邮箱</span>
        <input type="email" name="email" required maxlength="320" autocomplete="email">
      </label>
      <label class="field">
        <span class="field-label">密码</span>
        <input type="password" name="password" required minlength="6" maxlength="200" autocomplete="current-password">
      </label>
      <button type="button" class="text-button auth-reset" data-action="request-password-reset" hidden>${desktopI18n.t("passwordReset.forgot")}</button>
      <fieldset class="auth-choice">
        <legend>已有账号时如何处理游客内容</legend>
        <label><input type="radio" name="mode" value="merge" checked> <span>合并到已有 Personal Space</span></label>
        <label><input type="radio" name="mode" value="discard"> <span>放弃当前游客内容</span></label>
      </fieldset>
      <div class="auth-form-actions">
        <button type="submit" class="primary large"${busy && html` disabled`}>${busy ? "正在绑定…" : "完成绑定"}</button>
        <button type="button" class="large" data-view="home"${busy && html` disabled`}>稍后再说</button>
      </div>
    </form>
  </section>`;
}

export function renderDesktopPendingVerification(): Markup {
  const busy = state.authBusy;
  const email = typeof state.user?.email === "string" ? state.user.email : "";
  return html`<section class="auth-page" aria-labelledby="desktop-verification-title">
    <div class="auth-card card verification-pending-card">
      <p class="eyebrow">${desktopI18n.t("verification.title")}</p>
      <h1 tabindex="-1" id="desktop-verification-title">${desktopI18n.t("verification.pendingTitle")}</h1>
      <p class="auth-intro">${desktopI18n.t("verification.pendingDescription", { email })}</p>
      <div class="auth-actions">
        <button type="button" class="primary large" data-action="resend-verification"${busy && html` disabled`}>${desktopI18n.t(busy ? "verification.sending" : "verification.resend")}</button>
        <button type="button" class="large" data-action="check-verification"${busy && html` disabled`}>${desktopI18n.t(busy ? "verification.checking" : "verification.check")}</button>
      </div>
      <button type="button" class="text-button auth-back" data-view="home">${desktopI18n.t("desktop.backHome")}</button>
    </div>
  </section>`;
}

export function renderBindAccount(): Markup {
  switch (state.user?.account_state) {
    case "pending":
      return renderDesktopPendingVerification();
    case "guest":
      return bindingForm();
    default:
      // The view keeps its name until the next navigation.
      return renderHome();
  }
}
