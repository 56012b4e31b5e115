// The session start where the real service and host are not needed: no host
// bridge at all, and which cached users can carry an offline start.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setRenderer } from "../../client/core/render";
import { initializeDesktop, OFFLINE_START_NOTICE } from "../../client/core/session/start";
import { state } from "../../client/core/state";
import { resetState } from "./support/state";

const views: string[] = [];

beforeEach(() => {
  resetState();
  views.length = 0;
  setRenderer(() => views.push(state.view));
  // The service gives no answer.
  vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
});

afterEach(() => {
  delete window.lumenoHost;
  vi.unstubAllGlobals();
});

function installHost(cachedUser: unknown) {
  const commands: string[] = [];
  window.lumenoHost = {
    invoke: async (command, args = {}) => {
      commands.push(command);
      if (command === "desktop_keychain_get") return args.account === "active" ? "stored-access-token" : "device-key-of-this-machine";
      if (command === "local_db_get_user") return cachedUser;
      if (command === "local_db_list_playbooks") return "[]";
      return null;
    },
    listen: () => () => {},
  };
  return commands;
}

describe("initializeDesktop", () => {
  it("goes to the sign-in page without a host bridge, in one pass with nothing to wait for", async () => {
    await initializeDesktop();
    expect(views).toEqual(["auth"]);
    expect(fetch).not.toHaveBeenCalled();
  });

  const complete = { id: "user-1", email: "", display_name: "游客", account_state: "guest" };
  it.each([
    ["a complete cached user", JSON.stringify(complete), true],
    ["a cached user without display_name", JSON.stringify({ ...complete, display_name: undefined }), false],
    ["a cached user whose email is not a text", JSON.stringify({ ...complete, email: null }), false],
    ["a cached user that is not JSON", "{id", false],
    ["no cached user", null, false],
  ])("without an answer from the service starts offline only with %s, and keeps the credential", async (_case, cached, offline) => {
    const commands = installHost(cached);
    await initializeDesktop();

    expect(commands).not.toContain("desktop_keychain_delete");
    if (offline) {
      expect(state).toMatchObject({ user: complete, accessToken: "stored-access-token", syncState: "offline", view: "onboarding" });
      expect(state.notice).toMatchObject({ text: OFFLINE_START_NOTICE, type: "warning" });
    } else {
      expect(state).toMatchObject({ user: null, accessToken: "", syncState: "signed_out", view: "auth", notice: null });
    }
  });
});
