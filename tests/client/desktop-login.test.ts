// The parts of browser sign-in that the real listener reaches only after
// minutes or by accident: time-outs, host-side ends, failed cancels.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { cancelDesktopLogin, reopenDesktopLogin, startDesktopLogin } from "../../client/core/session/desktop-login";
import { setRenderer } from "../../client/core/render";
import { state } from "../../client/core/state";
import { useChineseSystemLanguage } from "./support/chinese-system";
import { deferred } from "./support/deferred";
import { resetState } from "./support/state";

// A host whose listener commands answer as each test says.
function installHost(answers: Partial<Record<string, (args: Record<string, unknown>) => unknown>>) {
  const calls: [string, Record<string, unknown>][] = [];
  window.lumenoHost = {
    invoke: async (command, args = {}) => {
      calls.push([command, args]);
      if (command === "desktop_keychain_get") return "device-key-of-this-machine";
      if (command === "desktop_start_oauth_callback") return "http://127.0.0.1:4567/oauth/callback";
      return answers[command] ? answers[command](args) : null;
    },
    listen: () => () => {},
  };
  return {
    calls,
    commands: () => calls.map(([command]) => command),
    opened: () => calls.filter(([command]) => command === "desktop_open_external").map(([, args]) => args.url as string),
  };
}

function sentState(url: string): string {
  return new URL(url).searchParams.get("state")!;
}

beforeEach(() => {
  vi.useFakeTimers();
  resetState();
  useChineseSystemLanguage();
  setRenderer(() => undefined);
});

afterEach(() => {
  delete window.lumenoHost;
  vi.useRealTimers();
});

describe("a browser sign-in that ends without a code", () => {
  it.each([
    ["the listener's time-out", "OAuth callback timed out", "登录等待已结束。请重新点击“在浏览器中登录”，并在 3 分钟内完成。", "warning"],
    ["the listener stopped by the host", "OAuth callback cancelled", "已取消网页登录，可以重新开始。", "info"],
    ["an empty callback", "empty OAuth callback", "empty OAuth callback", "error"],
  ])("reports %s with a notice that stays", async (_case, hostError, text, type) => {
    const host = installHost({
      desktop_wait_oauth_callback: () => {
        throw new Error(hostError);
      },
    });
    await startDesktopLogin();

    expect(state).toMatchObject({ view: "auth", syncState: "signed_out", authBusy: false, authStage: "idle" });
    expect(state.notice).toMatchObject({ text, type });
    vi.advanceTimersByTime(10_000);
    expect(state.notice).toMatchObject({ text });
    expect(host.commands().at(-1)).toBe("desktop_cancel_oauth_callback");
  });

  it("fails a callback with neither code nor description with the missing-code text", async () => {
    const host = installHost({ desktop_wait_oauth_callback: () => `?state=${sentState(host.opened()[0]!)}` });
    await startDesktopLogin();
    expect(state.notice).toMatchObject({ text: "登录未返回授权码", type: "error" });
  });
});

// A desktop without a browser the host can start: the user opens the page in
// any browser, and the listener waits for it just the same.
describe("a sign-in page no browser could be opened for", () => {
  it("keeps the attempt waiting with the address instead of the host's text, until the attempt ends", async () => {
    const wait = deferred<string>();
    const host = installHost({
      desktop_open_external: () => {
        throw new Error("system browser rejected the URL");
      },
      desktop_wait_oauth_callback: () => wait.promise,
    });
    const login = startDesktopLogin();
    await vi.waitFor(() => expect(host.commands()).toContain("desktop_wait_oauth_callback"));
    expect(state).toMatchObject({ authStage: "waiting", authManualAddress: host.opened()[0], notice: null });

    wait.reject(new Error("OAuth callback timed out"));
    await login;
    expect(state).toMatchObject({ authStage: "idle", authManualAddress: "" });
  });

  it("shows the address when reopening the page fails", async () => {
    let refuse = false;
    const wait = deferred<string>();
    const host = installHost({
      desktop_open_external: () => {
        if (refuse) throw new Error("open system browser: No such file or directory");
        return null;
      },
      desktop_wait_oauth_callback: () => wait.promise,
    });
    const login = startDesktopLogin();
    await vi.waitFor(() => expect(state.authStage).toBe("waiting"));
    expect(state.authManualAddress).toBe("");

    refuse = true;
    await reopenDesktopLogin();
    expect(host.opened()).toEqual([host.opened()[0], host.opened()[0]]);
    expect(state).toMatchObject({ authManualAddress: host.opened()[0], notice: null });
    wait.reject(new Error("OAuth callback cancelled"));
    await login;
  });
});

describe("cancelling", () => {
  it("goes back to waiting when the listener cannot be stopped; the page can still be reopened", async () => {
    const wait = deferred<string>();
    const host = installHost({
      desktop_wait_oauth_callback: () => wait.promise,
      desktop_cancel_oauth_callback: () => {
        throw new Error("OAuth callback state is poisoned");
      },
    });
    const login = startDesktopLogin();
    await vi.waitFor(() => expect(state.authStage).toBe("waiting"));

    await cancelDesktopLogin();
    expect(state.authStage).toBe("waiting");
    expect(state.notice).toMatchObject({ text: "OAuth callback state is poisoned", type: "error" });
    await reopenDesktopLogin();
    expect(host.opened()).toHaveLength(2);
    expect(host.opened()[1]).toBe(host.opened()[0]);

    wait.reject(new Error("OAuth callback timed out"));
    await login;
    expect(state.notice).toMatchObject({ type: "warning" });
  });

  it("ends the attempt before waiting when it was cancelled while the listener was starting", async () => {
    const opening = deferred<null>();
    const host = installHost({ desktop_open_external: () => opening.promise });
    const login = startDesktopLogin();
    await vi.waitFor(() => expect(host.commands()).toContain("desktop_open_external"));

    await cancelDesktopLogin();
    expect(state.authStage).toBe("cancelling");
    opening.resolve(null);
    await login;
    expect(host.commands()).not.toContain("desktop_wait_oauth_callback");
    expect(state.notice).toMatchObject({ text: "已取消网页登录，可以重新开始。", type: "info" });
  });

  it("does nothing, and reopening does nothing, when no sign-in runs", async () => {
    const host = installHost({});
    await cancelDesktopLogin();
    await reopenDesktopLogin();
    expect(host.calls).toEqual([]);
    expect(state.authStage).toBe("idle");
  });
});
