// Browser sign-in: OAuth 2.0 authorization code with PKCE (S256) through the
// system browser and the host's loopback listener. One attempt at a time;
// its page can be reopened and the wait cancelled while it runs.
import { apiRequest } from "../platform/api";
import { API_BASE_URL, DESKTOP_CLIENT_ID } from "../constants";
import { base64Url, randomUrlToken } from "../platform/crypto";
import { getDesktopDeviceKey } from "./device-key";
import { invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { setNotice, setStickyNotice } from "../notices";
import { render } from "../render";
import { errorMessage } from "../platform/request-error";
import { applySessionAnswer, clearSession, enterSession } from "./session";
import { requestSessionAnswer } from "./request";
import { state, type UserRecord } from "../state";

export const OAUTH_STATE_MISMATCH = "OAuth state 校验失败";
export const OAUTH_CODE_MISSING = "登录未返回授权码";
const OAUTH_CANCELLED = "OAuth callback cancelled";
const OAUTH_TIMED_OUT = "OAuth callback timed out";
const SIGNED_IN = "登录成功，已开始同步你的 Personal 内容。";
const SIGNED_IN_UNSYNCED = "已登录；服务端暂时不可用，变更会保留在本机队列。";

interface OAuthAttempt {
  // Empty until built.
  authorizeURL: string;
  cancelled: boolean;
}

let activeOAuthAttempt: OAuthAttempt | null = null;

// RFC 7636, method S256: base64url of the SHA-256 of the verifier's bytes.
export async function pkceChallenge(verifier: string): Promise<string> {
  return base64Url(new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier))));
}

function authorizeURL(redirectUri: string, challenge: string, oauthState: string): string {
  const query = new URLSearchParams([
    ["response_type", "code"],
    ["client_id", DESKTOP_CLIENT_ID],
    ["redirect_uri", redirectUri],
    ["code_challenge", challenge],
    ["code_challenge_method", "S256"],
    ["state", oauthState],
  ]);
  return `${API_BASE_URL}/auth/oauth/authorize?${query.toString()}`;
}

// The authorization code of a callback query, after checking its state.
function callbackCode(query: string, oauthState: string): string {
  const params = new URLSearchParams(query.replace(/^\?/, ""));
  if (params.get("state") !== oauthState) throw new Error(OAUTH_STATE_MISMATCH);
  const code = params.get("code");
  if (!code) throw new Error(params.get("error_description") || OAUTH_CODE_MISSING);
  return code;
}

function exchangeCode(code: string, redirectUri: string, verifier: string): Promise<Record<string, unknown>> {
  return requestSessionAnswer("/auth/oauth/token", {
    headers: {
      Accept: "application/json",
      "Content-Type": "application/x-www-form-urlencoded",
      "X-Device-Key": state.deviceKey,
    },
    body: new URLSearchParams([
      ["grant_type", "authorization_code"],
      ["code", code],
      ["client_id", DESKTOP_CLIENT_ID],
      ["redirect_uri", redirectUri],
      ["code_verifier", verifier],
    ]).toString(),
  });
}

function stopListener(): Promise<unknown> {
  return invoke("desktop_cancel_oauth_callback").catch(() => undefined);
}

function failureNotice(attempt: OAuthAttempt, error: unknown): void {
  const text = errorMessage(error, "登录失败，请重试。");
  if (attempt.cancelled || text.includes(OAUTH_CANCELLED)) {
    setStickyNotice(desktopI18n.t("desktop.oauthCancelled"), "info");
  } else if (text.includes(OAUTH_TIMED_OUT)) {
    setStickyNotice(desktopI18n.t("desktop.oauthTimedOut"), "warning");
  } else {
    setStickyNotice(text, "error");
  }
}

// Opens the attempt's page in the system browser. When no browser can be
// opened, the sign-in page shows the address to open in any browser instead:
// the listener takes the callback from whichever browser signs in.
async function openSignInPage(attempt: OAuthAttempt): Promise<boolean> {
  try {
    await invoke("desktop_open_external", { url: attempt.authorizeURL });
    return true;
  } catch {
    if (activeOAuthAttempt === attempt) state.authManualAddress = attempt.authorizeURL;
    return false;
  }
}

async function signInThroughBrowser(attempt: OAuthAttempt): Promise<void> {
  state.deviceKey = await getDesktopDeviceKey();
  const redirectUri = await invoke<string>("desktop_start_oauth_callback");
  const verifier = randomUrlToken(48);
  const oauthState = randomUrlToken(32);
  attempt.authorizeURL = authorizeURL(redirectUri, await pkceChallenge(verifier), oauthState);
  await openSignInPage(attempt);
  // A cancel that came before the listener existed stopped nothing.
  if (attempt.cancelled) throw new Error(OAUTH_CANCELLED);
  state.authStage = "waiting";
  render();

  const query = await invoke<string>("desktop_wait_oauth_callback");
  const code = callbackCode(query, oauthState);
  state.authStage = "finishing";
  render();
  applySessionAnswer(await exchangeCode(code, redirectUri, verifier));
  state.user = (await apiRequest("/me", {}, false)) as UserRecord;
  await enterSession(SIGNED_IN, SIGNED_IN_UNSYNCED);
}

export async function startDesktopLogin(): Promise<void> {
  if (state.authBusy) return;
  const attempt: OAuthAttempt = { authorizeURL: "", cancelled: false };
  activeOAuthAttempt = attempt;
  state.authBusy = true;
  state.authStage = "preparing";
  state.notice = null;
  render();
  try {
    await signInThroughBrowser(attempt);
  } catch (error) {
    // The stored credential is left alone: a failed attempt revokes nothing.
    await stopListener();
    clearSession();
    failureNotice(attempt, error);
  } finally {
    if (activeOAuthAttempt === attempt) activeOAuthAttempt = null;
    state.authBusy = false;
    state.authStage = "idle";
    state.authManualAddress = "";
    render();
  }
}

// Opens the attempt's page again: the same request, the same state value.
export async function reopenDesktopLogin(): Promise<void> {
  const attempt = activeOAuthAttempt;
  if (!state.authBusy || !attempt || !attempt.authorizeURL || attempt.cancelled) return;
  if (await openSignInPage(attempt)) setNotice(desktopI18n.t("desktop.oauthBrowserReopened"), "info");
  else render();
}

// Stops the listener; the pending wait then fails and the sign-in ends with
// the cancelled notice.
export async function cancelDesktopLogin(): Promise<void> {
  const attempt = activeOAuthAttempt;
  if (!state.authBusy || !attempt || attempt.cancelled) return;
  attempt.cancelled = true;
  state.authStage = "cancelling";
  render();
  try {
    await invoke("desktop_cancel_oauth_callback");
  } catch (error) {
    attempt.cancelled = false;
    if (activeOAuthAttempt === attempt) state.authStage = "waiting";
    setNotice(errorMessage(error), "error");
  }
}
