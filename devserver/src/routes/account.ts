// The signed-in user's profile and preferences, and the e-mail flows:
// verification and password reset, with the pages their links open.
import type { App } from "../app.js";
import { transact } from "../changes.js";
import {
  consumeLink,
  markEmailVerified,
  peekLink,
  RESET_PASSWORD_PATH,
  sendPasswordResetMail,
  sendVerificationMail,
  setPassword,
} from "../email-links.js";
import { html, page, pickLanguage, type Lang } from "../html.js";
import { json, type RequestContext, type Router } from "../http.js";
import { hashPassword } from "../security.js";
import { authenticate } from "../sessions.js";
import { findUserByEmail, userRecord } from "../users.js";
import { emailField, oneOf, PASSWORD_MAX, PASSWORD_MIN } from "../validation.js";

const LOCALES = ["system", "zh-CN", "en-US"] as const;

const TEXT = {
  zh: {
    verifiedTitle: "邮箱已验证",
    verified: "现在回到 Lumeno 桌面端，点击“我已验证”即可继续。",
    linkInvalidTitle: "链接无效",
    linkInvalid: "这个链接无效、已使用或已过期。请在桌面端重新发送邮件。",
    resetTitle: "设置新密码",
    newPassword: "新密码",
    confirmPassword: "再次输入新密码",
    save: "保存新密码",
    mismatch: "两次输入的密码不一致。",
    tooShort: `密码需要 ${PASSWORD_MIN} 到 ${PASSWORD_MAX} 个字符。`,
    resetDoneTitle: "密码已更新",
    resetDone: "所有设备上的登录已失效。请回到 Lumeno 桌面端，用新密码登录。",
  },
  en: {
    verifiedTitle: "E-mail verified",
    verified: "Go back to the Lumeno desktop app and choose “I have verified” to continue.",
    linkInvalidTitle: "Invalid link",
    linkInvalid: "This link is invalid, used or expired. Send a new e-mail from the desktop app.",
    resetTitle: "Set a new password",
    newPassword: "New password",
    confirmPassword: "New password again",
    save: "Save new password",
    mismatch: "The two passwords differ.",
    tooShort: `The password needs ${PASSWORD_MIN} to ${PASSWORD_MAX} characters.`,
    resetDoneTitle: "Password changed",
    resetDone: "You are signed out everywhere. Go back to the Lumeno desktop app and sign in with the new password.",
  },
} as const;

function languageOf(ctx: RequestContext): Lang {
  return pickLanguage(ctx.header("accept-language"));
}

// Answers the same whether or not the address has an account, so the endpoint
// cannot be used to find out which addresses are registered.
async function requestPasswordReset(app: App, ctx: RequestContext) {
  const email = emailField(await ctx.readJson());
  takeMail(app, ctx, email);
  const user = findUserByEmail(app, email);
  if (user) {
    try {
      sendPasswordResetMail(app, user);
    } catch {
      console.warn("password reset mail could not be delivered");
    }
  }
  return json(202, { status: "accepted" });
}

// Mail on request is limited per address and per recipient, whether or not
// the recipient has an account, so the limit tells nothing about accounts.
function takeMail(app: App, ctx: RequestContext, email: string): void {
  app.throttles.take({ mailsPerAccount: email, mailsPerAddress: ctx.clientAddress });
}

async function resendVerification(app: App, ctx: RequestContext) {
  const email = emailField(await ctx.readJson());
  takeMail(app, ctx, email);
  const user = findUserByEmail(app, email);
  if (user?.account_state === "pending") sendVerificationMail(app, user);
  return json(202, { status: "accepted" });
}

function verifyEmailPage(app: App, ctx: RequestContext) {
  const lang = languageOf(ctx);
  const t = TEXT[lang];
  const userId = consumeLink(app, ctx.query.get("token") ?? "", "verify");
  if (!userId)
    return invalidLinkPage(lang);
  markEmailVerified(app, userId);
  return page(
    200,
    lang,
    t.verifiedTitle,
    html`<h1>${t.verifiedTitle}</h1>
      <p class="notice">${t.verified}</p>`,
  );
}

// A verification or reset link that is unknown, expired or already used.
function invalidLinkPage(lang: Lang) {
  const t = TEXT[lang];
  return page(
    400,
    lang,
    t.linkInvalidTitle,
    html`<h1>${t.linkInvalidTitle}</h1>
      <p>${t.linkInvalid}</p>`,
  );
}

// Opening the link only shows the form; the link is used up by the form's
// submission, so mail scanners that fetch links cannot spend it.
function resetPasswordForm(app: App, lang: Lang, token: string, status = 200, error?: string) {
  const t = TEXT[lang];
  if (!peekLink(app, token, "reset")) {
    return invalidLinkPage(lang);
  }
  return page(
    status,
    lang,
    t.resetTitle,
    html`<h1>${t.resetTitle}</h1>
      ${error ? html`<p class="error" role="alert">${error}</p>` : ""}
      <form method="post" action="${RESET_PASSWORD_PATH}">
        <input type="hidden" name="token" value="${token}" />
        <label for="password">${t.newPassword}</label
        ><input
          id="password"
          name="password"
          type="password"
          autocomplete="new-password"
          minlength="${PASSWORD_MIN}"
          required
        />
        <label for="password_confirm">${t.confirmPassword}</label
        ><input id="password_confirm" name="password_confirm" type="password" autocomplete="new-password" required />
        <button type="submit">${t.save}</button>
      </form>`,
  );
}

async function submitPasswordReset(app: App, ctx: RequestContext) {
  const lang = languageOf(ctx);
  const t = TEXT[lang];
  const form = await ctx.readForm();
  const token = form.get("token") ?? "";
  const password = form.get("password") ?? "";
  if (password.length < PASSWORD_MIN || password.length > PASSWORD_MAX)
    return resetPasswordForm(app, lang, token, 400, t.tooShort);
  if (password !== form.get("password_confirm")) return resetPasswordForm(app, lang, token, 400, t.mismatch);
  const passwordHash = await hashPassword(password);
  const userId = transact(app, undefined, (changes) => {
    const owner = consumeLink(app, token, "reset");
    if (owner) setPassword(app, changes, owner, passwordHash);
    return owner;
  });
  if (!userId)
    return invalidLinkPage(lang);
  return page(
    200,
    lang,
    t.resetDoneTitle,
    html`<h1>${t.resetDoneTitle}</h1>
      <p class="notice">${t.resetDone}</p>`,
  );
}

export function registerAccountRoutes(router: Router, app: App): void {
  router.add("GET", "/me", (ctx) => json(200, userRecord(authenticate(app, ctx).user)));
  router.add("GET", "/me/preferences", (ctx) => json(200, { locale: authenticate(app, ctx).user.locale }));
  router.add("PATCH", "/me/preferences", async (ctx) => {
    const { user } = authenticate(app, ctx);
    const locale = oneOf((await ctx.readJson()).locale, "locale", LOCALES);
    app.db.prepare("UPDATE users SET locale = ? WHERE id = ?").run(locale, user.id);
    return json(200, { locale });
  });
  router.add("POST", "/auth/request-password-reset", (ctx) => requestPasswordReset(app, ctx));
  router.add("POST", "/auth/resend-verification", (ctx) => resendVerification(app, ctx));
  router.add("GET", "/auth/verify-email", (ctx) => verifyEmailPage(app, ctx));
  router.add("GET", "/auth/reset-password", (ctx) =>
    resetPasswordForm(app, languageOf(ctx), ctx.query.get("token") ?? ""),
  );
  router.add("POST", "/auth/reset-password", (ctx) => submitPasswordReset(app, ctx));
}
