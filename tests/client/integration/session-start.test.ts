// The session start against the real service and host: restored online,
// started offline on the cache, or signed out, and what happens to the stored
// credential in each case.
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { startDesktopGuest } from "../../../client/core/session/guest";
import { saveNewPersonalResource } from "../../../client/core/library/new-resource";
import { setRenderer } from "../../../client/core/render";
import { initializeDesktop, OFFLINE_START_NOTICE } from "../../../client/core/session/start";
import { personalResources } from "../../../client/core/library/resource-selection";
import { state } from "../../../client/core/state";
import { syncAll } from "../../../client/core/sync/sync";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { resetState } from "../support/state";
import { startHost, type TestHost } from "./support/host";
import { startService, type TestService } from "./support/service";

// Nothing listens there: every request fails without an answer.
const UNREACHABLE = "http://127.0.0.1:1";

let service: TestService;
let host: TestHost;

beforeEach(async () => {
  resetState();
  localStorage.clear();
  useChineseSystemLanguage();
  setRenderer(() => undefined);
  host = await startHost();
  service = await startService();
  await startDesktopGuest();
  expect(state.syncState).toBe("synced");
});

afterEach(async () => {
  await service.stop();
  await host.stop();
});

// What a new start of the program finds: the host's store and credentials,
// nothing in memory.
function restart(): void {
  resetState();
}

function requestPaths(): string[] {
  return service.requests.map((request) => request.path.split("?")[0]!);
}

describe("session start", () => {
  it("renews the stored session, scopes the store to the account, syncs and lands", async () => {
    const { id } = state.user!;
    const stored = host.credentials.get("active");
    restart();
    service.requests.length = 0;
    await initializeDesktop();

    expect(state).toMatchObject({ user: { id }, syncState: "synced", view: "onboarding", notice: null });
    expect(state.accessToken).not.toBe(stored);
    expect(host.credentials.get("active")).toBe(state.accessToken);
    expect(requestPaths().slice(0, 2)).toEqual(["/api/v1/auth/refresh", "/api/v1/me"]);
  });

  it("starts offline on the cached account when the service gives no answer, keeping the credential and showing its items", async () => {
    await saveNewPersonalResource({ title: "缓存里的", description: "", body: "正文", kind: "prompt" }, () => undefined);
    const workspaceId = state.personalWorkspaceId;
    const { id } = state.user!;
    const stored = host.credentials.get("active")!;
    restart();
    service.routeTo(UNREACHABLE);
    await initializeDesktop();

    expect(state).toMatchObject({
      user: { id },
      device: null,
      accessToken: stored,
      csrfToken: "",
      syncState: "offline",
      view: "onboarding",
      notice: { text: OFFLINE_START_NOTICE, type: "warning" },
    });
    expect(host.credentials.get("active")).toBe(stored);
    // The cached items carry the service's workspace id, which the start
    // could not ask for.
    expect(state.personalWorkspaceId).toBe(workspaceId);
    expect(personalResources().map((item) => item.title)).toContain("缓存里的");

    // A change made meanwhile waits in the queue.
    await saveNewPersonalResource({ title: "离线写的", description: "", body: "正文", kind: "prompt" }, () => undefined);
    expect(state.syncState).toBe("offline");

    // Connectivity returns: the session is renewed (a write needs its CSRF
    // token, which an offline start lacks) before the queue goes out.
    service.routeTo(service.server.url);
    service.requests.length = 0;
    await syncAll();
    expect(state.syncState).toBe("synced");
    expect(requestPaths()[0]).toBe("/api/v1/auth/refresh");
    expect(requestPaths()).toContain("/api/v1/sync/mutations");
    expect(host.credentials.get("active")).toBe(state.accessToken);
    await syncAll();
    expect(requestPaths().filter((path) => path === "/api/v1/auth/refresh")).toHaveLength(1);
  });

  it("ends signed out without a cached user but keeps the credential, so the next start restores the session", async () => {
    const { id } = state.user!;
    const saved = new Map(host.credentials);
    // Another installation's store: the credential without the cached user.
    await host.stop();
    host = await startHost();
    for (const [account, value] of saved) host.credentials.set(account, value);
    restart();
    service.routeTo(UNREACHABLE);
    await initializeDesktop();

    expect(state).toMatchObject({ user: null, accessToken: "", syncState: "signed_out", view: "auth" });
    expect(host.credentials.get("active")).toBe(saved.get("active"));

    restart();
    service.routeTo(service.server.url);
    await initializeDesktop();
    expect(state).toMatchObject({ user: { id }, syncState: "synced", view: "onboarding" });
  });

  it("deletes the stored credential after the service refuses it", async () => {
    await service.dev("POST", "/sessions/revoke", { access_token: state.accessToken });
    restart();
    service.requests.length = 0;
    await initializeDesktop();

    expect(state).toMatchObject({ user: null, accessToken: "", csrfToken: "", syncState: "signed_out", view: "auth" });
    expect(host.credentials.has("active")).toBe(false);
    expect(requestPaths()).toEqual(["/api/v1/auth/refresh"]);
  });

  // Only a refusal of the credential signs the user out; anything else that
  // fails on the way is an outage: the cached library is shown, and the
  // session resumes once the fault is gone.
  const serverError = (path: string) => async () => {
    await service.dev("PUT", "/faults", { failure_rates: { [path]: 1 } });
    return () => service.dev("PUT", "/faults", { failure_rates: {} });
  };
  it.each([
    ["a server error on the refresh", serverError("/auth/refresh")],
    ["a server error on the account", serverError("/me")],
    [
      "the credential store failing to keep the renewed token",
      async () => {
        const bridge = window.lumenoHost!;
        window.lumenoHost = {
          ...bridge,
          invoke: (command, args) =>
            command === "desktop_keychain_set" ? Promise.reject("write system credential: locked") : bridge.invoke(command, args),
        };
        return () => {
          window.lumenoHost = bridge;
        };
      },
    ],
  ])("starts offline and keeps the stored credential after %s", async (_case, fail) => {
    const { id } = state.user!;
    const heal = await fail();
    restart();
    await initializeDesktop();

    expect(state).toMatchObject({ user: { id }, syncState: "offline", notice: { text: OFFLINE_START_NOTICE } });
    expect(host.credentials.has("active")).toBe(true);

    await heal();
    await syncAll();
    expect(state).toMatchObject({ user: { id }, syncState: "synced" });
    expect(host.credentials.get("active")).toBe(state.accessToken);
  });
});
