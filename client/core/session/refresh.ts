// Renews the session with the access token in memory or in the credential
// store. Concurrent callers share one refresh.
import { DESKTOP_DEVICE_NAME, DESKTOP_PLATFORM, KEYCHAIN_ACCOUNT } from "../constants";
import { invoke } from "../platform/host";
import { isRecord } from "../library/resource-record";
import { requestSessionAnswer } from "./request";
import { state, type UserRecord } from "../state";

export const CREDENTIAL_MISSING = "登录凭据不存在";

let refreshPromise: Promise<Record<string, unknown>> | null = null;

// A session started offline has no CSRF token, which every write needs, and
// its stored token may be old: it is renewed before the first sync pass
// writes anything. Any renewal, or the end of the session, settles it.
let renewalOwed = false;

export function oweSessionRenewal(owed: boolean): void {
  renewalOwed = owed;
}

export async function renewSessionIfOwed(): Promise<void> {
  if (renewalOwed) await refreshDesktopSession();
}

export function refreshDesktopSession(): Promise<Record<string, unknown>> {
  refreshPromise ??= runRefresh().finally(() => {
    refreshPromise = null;
  });
  return refreshPromise;
}

async function runRefresh(): Promise<Record<string, unknown>> {
  const stored = await invoke<unknown>("desktop_keychain_get", { account: KEYCHAIN_ACCOUNT });
  const token = state.accessToken || (typeof stored === "string" ? stored : "");
  if (!token) throw new Error(CREDENTIAL_MISSING);

  // Exactly these headers: a refresh carries no CSRF token.
  const headers: Record<string, string> = { Accept: "application/json", Authorization: `Bearer ${token}` };
  if (state.deviceKey) headers["X-Device-Key"] = state.deviceKey;
  headers["X-Device-Name"] = DESKTOP_DEVICE_NAME;
  headers["X-Client-Platform"] = DESKTOP_PLATFORM;

  const payload = await requestSessionAnswer("/auth/refresh", { headers });
  state.accessToken = payload.access_token as string;
  state.csrfToken = typeof payload.csrf_token === "string" ? payload.csrf_token : "";
  if (isRecord(payload.user)) state.user = payload.user as UserRecord;
  if (isRecord(payload.device)) state.device = payload.device;
  renewalOwed = false;
  await invoke("desktop_keychain_set", { account: KEYCHAIN_ACCOUNT, value: state.accessToken });
  return payload;
}
