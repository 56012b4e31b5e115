// Browser sign-in for the desktop app: OAuth 2.0 authorization code with
// PKCE (S256). The authorize endpoint serves the sign-in and registration
// pages and ends by redirecting to the app's loopback listener.
import { isoTime, type App } from "../app.js";
import { transact } from "../changes.js";
import { ensureDevice, requireDeviceKeyHash } from "../devices.js";
import { sendVerificationMail } from "../email-links.js";
import { html, page, pickLanguage, type Lang, type SafeHtml } from "../html.js";
import { ApiError, json, redirect, type Reply, type RequestContext, type Router } from "../http.js";
import {
  equalSecrets,
  hashPassword,
  randomToken,
  sha256Base64Url,
  sha256Hex,
  spendPasswordCheck,
  verifyPassword,
} from "../security.js";
import { openSession, revokeChain } from "../sessions.js";
import { createUser, defaultDisplayName, findUser, findUserByEmail, type UserRow } from "../users.js";
import { TOO_MANY_ATTEMPTS, withRetryAfter } from "../throttle.js";
import { emailField, passwordField, textField } from "../validation.js";

export const CLIENT_ID = "lumeno-desktop";
const AUTHORIZE_PATH = "/api/v1/auth/oauth/authorize";
const REGISTER_PATH = "/api/v1/auth/oauth/register";
const REQUEST_LIFETIME_MS = 15 * 60 * 1000;
const CODE_LIFETIME_MS = 60 * 1000;
const PKCE_VALUE = /^[A-Za-z0-9._~-]{43,128}$/;

const TEXT = {
  zh: {
    signInTitle: "登录 Lumeno",
    signInLead: "登录后会自动回到 Lumeno 桌面端。",
    registerTitle: "创建 Lumeno 账号",
    registerLead: "创建后会向邮箱发送验证链接；验证前内容只保存在当前设备。",
    email: "邮箱",
    password: "密码",
    passwordHint: "至少 8 个字符",
    displayName: "显示名称",
    signIn: "登录",
    register: "创建账号并登录",
    cancel: "取消",
    toRegister: "还没有账号？创建账号",
    toSignIn: "已有账号？返回登录",
    wrongCredentials: "邮箱或密码不正确。",
    emailTaken: "该邮箱已注册，请直接登录。",
    cancelled: "你已取消登录。",
    requestExpiredTitle: "登录页面已过期",
    requestExpired: "请回到 Lumeno 桌面端重新点击“在浏览器中登录”。",
    badRequestTitle: "无法登录",
    unknownClient: "登录请求来自未知的应用。",
    badRedirect: "登录请求的回调地址无效：只接受本机回环地址。",
    badResponseType: "只支持授权码登录。",
    badChallenge: "登录请求缺少有效的 PKCE（S256）校验值。",
    badState: "登录请求缺少有效的 state 参数。",
    tooManyAttempts: TOO_MANY_ATTEMPTS,
    tooManyRequests: "请求过于频繁，请稍后再试。",
  },
  en: {
    signInTitle: "Sign in to Lumeno",
    signInLead: "You will return to the Lumeno desktop app afterwards.",
    registerTitle: "Create a Lumeno account",
    registerLead: "We will send a verification link; until you verify, content stays on this device.",
    email: "E-mail",
    password: "Password",
    passwordHint: "At least 8 characters",
    displayName: "Display name",
    signIn: "Sign in",
    register: "Create account and sign in",
    cancel: "Cancel",
    toRegister: "No account yet? Create one",
    toSignIn: "Have an account? Sign in",
    wrongCredentials: "The e-mail or password is not correct.",
    emailTaken: "This e-mail is already registered. Sign in instead.",
    cancelled: "You cancelled the sign-in.",
    requestExpiredTitle: "This sign-in page has expired",
    requestExpired: "Go back to the Lumeno desktop app and start the sign-in again.",
    badRequestTitle: "Cannot sign in",
    unknownClient: "The sign-in request comes from an unknown application.",
    badRedirect: "The sign-in request's callback address is invalid: only loopback addresses are accepted.",
    badResponseType: "Only the authorization code flow is supported.",
    badChallenge: "The sign-in request has no valid PKCE (S256) challenge.",
    badState: "The sign-in request has no valid state parameter.",
    tooManyAttempts: "Too many sign-in attempts. Try again later.",
    tooManyRequests: "Too many requests. Try again later.",
  },
} as const;

type Texts = (typeof TEXT)[Lang];

interface AuthorizationRequest {
  id: string;
  redirect_uri: string;
  code_challenge: string;
  state: string;
}

// The app's loopback listener: plain HTTP on a loopback host with an explicit port.
export function isLoopbackRedirect(value: string): boolean {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return (
    url.protocol === "http:" &&
    ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname) &&
    url.port !== "" &&
    !url.username &&
    !url.password &&
    !url.hash
  );
}

function redirectWith(redirectUri: string, params: Record<string, string>): Reply {
  const url = new URL(redirectUri);
  for (const [name, value] of Object.entries(params)) url.searchParams.set(name, value);
  return redirect(url.toString());
}

function languageOf(ctx: RequestContext): Lang {
  return pickLanguage(ctx.header("accept-language"));
}

function messagePage(status: number, lang: Lang, title: string, text: string): Reply {
  return page(
    status,
    lang,
    title,
    html`<h1>${title}</h1>
      <p>${text}</p>`,
  );
}

function signInPage(status: number, lang: Lang, request: AuthorizationRequest, email = "", error?: string): Reply {
  const t = TEXT[lang];
  return page(
    status,
    lang,
    t.signInTitle,
    html`<h1>${t.signInTitle}</h1>
      <p>${t.signInLead}</p>
      ${errorBlock(error)}
      <form method="post" action="${AUTHORIZE_PATH}">
        <input type="hidden" name="request" value="${request.id}" />
        <label for="email">${t.email}</label
        ><input id="email" name="email" type="email" autocomplete="username" required value="${email}" />
        <label for="password">${t.password}</label
        ><input id="password" name="password" type="password" autocomplete="current-password" required />
        <button type="submit" name="action" value="sign-in">${t.signIn}</button
        ><button type="submit" class="secondary" name="action" value="cancel" formnovalidate>${t.cancel}</button>
      </form>
      <p><a href="${REGISTER_PATH}?request=${encodeURIComponent(request.id)}">${t.toRegister}</a></p>`,
  );
}

function registerPage(
  status: number,
  lang: Lang,
  request: AuthorizationRequest,
  values: { email?: string; displayName?: string } = {},
  error?: string,
): Reply {
  const t = TEXT[lang];
  return page(
    status,
    lang,
    t.registerTitle,
    html`<h1>${t.registerTitle}</h1>
      <p>${t.registerLead}</p>
      ${errorBlock(error)}
      <form method="post" action="${REGISTER_PATH}">
        <input type="hidden" name="request" value="${request.id}" />
        <label for="email">${t.email}</label
        ><input id="email" name="email" type="email" autocomplete="username" required value="${values.email ?? ""}" />
        <label for="display_name">${t.displayName}</label
        ><input
          id="display_name"
          name="display_name"
          autocomplete="nickname"
          maxlength="80"
          value="${values.displayName ?? ""}"
        />
        <label for="password">${t.password}</label
        ><input
          id="password"
          name="password"
          type="password"
          autocomplete="new-password"
          minlength="8"
          required
          placeholder="${t.passwordHint}"
        />
        <button type="submit">${t.register}</button>
      </form>
      <p><a href="${AUTHORIZE_PATH}?request=${encodeURIComponent(request.id)}">${t.toSignIn}</a></p>`,
  );
}

function errorBlock(error: string | undefined): SafeHtml | string {
  return error ? html`<p class="error" role="alert">${error}</p>` : "";
}

function findRequest(app: App, id: string | null | undefined): AuthorizationRequest | undefined {
  if (!id) return undefined;
  return app.db
    .prepare(
      "SELECT id, redirect_uri, code_challenge, state FROM authorization_requests WHERE id = ? AND expires_at > ?",
    )
    .get(id, app.now()) as AuthorizationRequest | undefined;
}

function expiredRequestPage(lang: Lang): Reply {
  const t = TEXT[lang];
  return messagePage(400, lang, t.requestExpiredTitle, t.requestExpired);
}

// Starts a sign-in from the desktop app's authorize URL. Until client id and
// redirect URI are known good, problems are shown here and never redirected.
function startAuthorization(app: App, ctx: RequestContext, t: Texts, lang: Lang): Reply {
  const query = ctx.query;
  if (query.get("client_id") !== CLIENT_ID) return messagePage(400, lang, t.badRequestTitle, t.unknownClient);
  const redirectUri = query.get("redirect_uri") ?? "";
  if (!isLoopbackRedirect(redirectUri)) return messagePage(400, lang, t.badRequestTitle, t.badRedirect);
  const state = query.get("state") ?? "";
  const refuse = (error: string, description: string) =>
    redirectWith(redirectUri, { error, error_description: description, ...(state ? { state } : {}) });
  if (query.get("response_type") !== "code") return refuse("unsupported_response_type", t.badResponseType);
  const challenge = query.get("code_challenge") ?? "";
  if (query.get("code_challenge_method") !== "S256" || !/^[A-Za-z0-9_-]{43,128}$/.test(challenge)) {
    return refuse("invalid_request", t.badChallenge);
  }
  if (!state || state.length > 512) return refuse("invalid_request", t.badState);
  const wait = app.throttles.waitMs({ authorizeRequestsPerAddress: ctx.clientAddress });
  if (wait > 0) return withRetryAfter(messagePage(429, lang, t.badRequestTitle, t.tooManyRequests), wait);
  app.throttles.take({ authorizeRequestsPerAddress: ctx.clientAddress });
  const request: AuthorizationRequest = {
    id: randomToken(24),
    redirect_uri: redirectUri,
    code_challenge: challenge,
    state,
  };
  app.db.prepare("DELETE FROM authorization_requests WHERE expires_at <= ?").run(app.now());
  app.db
    .prepare(
      "INSERT INTO authorization_requests (id, redirect_uri, code_challenge, state, expires_at) VALUES (?, ?, ?, ?, ?)",
    )
    .run(request.id, redirectUri, challenge, state, app.now() + REQUEST_LIFETIME_MS);
  return signInPage(200, lang, request);
}

// Ends a sign-in: a single-use code bound to the request's redirect URI and challenge.
function issueCode(app: App, request: AuthorizationRequest, user: UserRow): Reply {
  const code = randomToken(32);
  app.db.transaction(() => {
    app.db
      .prepare(
        "INSERT INTO authorization_codes (code_hash, user_id, redirect_uri, code_challenge, expires_at) VALUES (?, ?, ?, ?, ?)",
      )
      .run(sha256Hex(code), user.id, request.redirect_uri, request.code_challenge, app.now() + CODE_LIFETIME_MS);
    app.db.prepare("DELETE FROM authorization_requests WHERE id = ?").run(request.id);
  })();
  return redirectWith(request.redirect_uri, { code, state: request.state });
}

async function submitSignIn(app: App, ctx: RequestContext, t: Texts, lang: Lang): Promise<Reply> {
  const form = await ctx.readForm();
  const request = findRequest(app, form.get("request"));
  if (!request) return expiredRequestPage(lang);
  if (form.get("action") === "cancel") {
    app.db.prepare("DELETE FROM authorization_requests WHERE id = ?").run(request.id);
    return redirectWith(request.redirect_uri, {
      error: "access_denied",
      error_description: t.cancelled,
      state: request.state,
    });
  }
  const email = (form.get("email") ?? "").trim().toLowerCase();
  const password = form.get("password") ?? "";
  const wait = app.throttles.loginWaitMs(email, ctx.clientAddress);
  if (wait > 0) return withRetryAfter(signInPage(429, lang, request, email, t.tooManyAttempts), wait);
  const user = await checkCredentials(app, ctx, email, password);
  if (!user) return signInPage(401, lang, request, email, t.wrongCredentials);
  return issueCode(app, request, user);
}

// The account for an e-mail and password, or undefined; failures count
// towards the throttles of the account and the caller's address. Guests have
// no password and cannot sign in.
export async function checkCredentials(
  app: App,
  ctx: RequestContext,
  email: string,
  password: string,
): Promise<UserRow | undefined> {
  const user = email ? findUserByEmail(app, email) : undefined;
  const valid = user?.password_hash
    ? await verifyPassword(password, user.password_hash)
    : (await spendPasswordCheck(password), false);
  if (!valid) {
    app.throttles.recordLoginFailure(email, ctx.clientAddress);
    return undefined;
  }
  app.throttles.recordLoginSuccess(email, ctx.clientAddress);
  return user;
}

async function submitRegistration(app: App, ctx: RequestContext, t: Texts, lang: Lang): Promise<Reply> {
  const form = await ctx.readForm();
  const request = findRequest(app, form.get("request"));
  if (!request) return expiredRequestPage(lang);
  const fields = Object.fromEntries(form);
  let email: string, password: string, displayName: string;
  try {
    email = emailField(fields);
    password = passwordField(fields);
    displayName = textField(fields, "display_name", { max: 80, allowEmpty: true }) || defaultDisplayName(email);
  } catch (error) {
    return registerPage(
      400,
      lang,
      request,
      { email: fields.email, displayName: fields.display_name },
      (error as ApiError).message,
    );
  }
  const wait = app.throttles.waitMs({ registrationsPerAddress: ctx.clientAddress });
  if (wait > 0) return withRetryAfter(registerPage(429, lang, request, { email, displayName }, t.tooManyRequests), wait);
  const passwordHash = await hashPassword(password);
  if (findUserByEmail(app, email)) {
    return registerPage(409, lang, request, { email, displayName }, t.emailTaken);
  }
  app.throttles.take({ registrationsPerAddress: ctx.clientAddress });
  const user = app.db.transaction(() =>
    createUser(app, { email, displayName, passwordHash, accountState: "pending" }),
  )();
  try {
    sendVerificationMail(app, user);
  } catch {
    // The account stands; the app's verification page offers to send again.
  }
  return issueCode(app, request, user);
}

// Exchanges a code for a session. Every code is used up by its first
// exchange, right or wrong; presenting it again also ends the session it gave.
async function exchangeCode(app: App, ctx: RequestContext): Promise<Reply> {
  const form = await ctx.readForm();
  if (form.get("grant_type") !== "authorization_code") {
    throw new ApiError(400, "UNSUPPORTED_GRANT_TYPE", "不支持的授权类型。");
  }
  if (form.get("client_id") !== CLIENT_ID) throw new ApiError(401, "INVALID_CLIENT", "未知的应用。");
  const code = form.get("code") ?? "";
  const redirectUri = form.get("redirect_uri") ?? "";
  const verifier = form.get("code_verifier") ?? "";
  if (!code || !redirectUri || !PKCE_VALUE.test(verifier)) {
    throw new ApiError(400, "INVALID_REQUEST", "缺少授权码、回调地址或有效的 code_verifier。");
  }
  const keyHash = requireDeviceKeyHash(ctx);
  const invalidGrant = new ApiError(400, "INVALID_GRANT", "授权码无效或已过期，请重新登录。");
  // Claiming the code commits on its own, so a failed exchange still uses it up.
  const claimed = transact(app, undefined, (changes) => {
    const row = app.db.prepare("SELECT * FROM authorization_codes WHERE code_hash = ?").get(sha256Hex(code)) as
      AuthorizationCode | undefined;
    if (!row) return undefined;
    if (row.used_at) {
      if (row.session_id) revokeChain(app, changes, row.session_id, "code_replayed");
      return undefined;
    }
    app.db.prepare("UPDATE authorization_codes SET used_at = ? WHERE code_hash = ?").run(isoTime(app), row.code_hash);
    return row;
  });
  if (!claimed || claimed.expires_at <= app.now() || claimed.redirect_uri !== redirectUri) throw invalidGrant;
  if (!equalSecrets(sha256Base64Url(verifier), claimed.code_challenge)) {
    throw new ApiError(400, "INVALID_GRANT", "PKCE 校验失败，请重新登录。");
  }
  const answer = app.db.transaction(() => {
    const user = findUser(app, claimed.user_id)!;
    const { sessionId, answer } = openSession(app, user, ensureDevice(app, user.id, keyHash, ctx));
    app.db
      .prepare("UPDATE authorization_codes SET session_id = ? WHERE code_hash = ?")
      .run(sessionId, claimed.code_hash);
    return answer;
  })();
  return json(200, answer);
}

interface AuthorizationCode {
  code_hash: string;
  user_id: string;
  redirect_uri: string;
  code_challenge: string;
  expires_at: number;
  used_at: string | null;
  session_id: string | null;
}

export function registerOAuthRoutes(router: Router, app: App): void {
  router.add("GET", "/auth/oauth/authorize", (ctx) => {
    const lang = languageOf(ctx);
    // Back from the registration page: the request is already under way.
    const resumed = ctx.query.get("request");
    if (resumed !== null) {
      const request = findRequest(app, resumed);
      return request ? signInPage(200, lang, request) : expiredRequestPage(lang);
    }
    return startAuthorization(app, ctx, TEXT[lang], lang);
  });
  router.add("POST", "/auth/oauth/authorize", (ctx) => submitSignIn(app, ctx, TEXT[languageOf(ctx)], languageOf(ctx)));
  router.add("GET", "/auth/oauth/register", (ctx) => {
    const lang = languageOf(ctx);
    const request = findRequest(app, ctx.query.get("request"));
    return request ? registerPage(200, lang, request) : expiredRequestPage(lang);
  });
  router.add("POST", "/auth/oauth/register", (ctx) =>
    submitRegistration(app, ctx, TEXT[languageOf(ctx)], languageOf(ctx)),
  );
  router.add("POST", "/auth/oauth/token", (ctx) => exchangeCode(app, ctx));
}
