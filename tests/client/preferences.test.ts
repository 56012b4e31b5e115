import { beforeEach, describe, expect, it, vi } from "vitest";
import { taskEnded } from "./support/task";

// Launcher mode is read from the start document's address when the client
// loads, so each case loads the modules afresh.
async function loadClient(search = "") {
  window.history.replaceState(null, "", `/${search}`);
  vi.resetModules();
  const preferences = await import("../../client/core/settings/preferences");
  const { state } = await import("../../client/core/state");
  const { setRenderer } = await import("../../client/core/render");
  return { ...preferences, state, setRenderer };
}

describe("landing view and quick-use panel", () => {
  beforeEach(() => {
    localStorage.clear();
  });

  it("lands on onboarding until any account has finished it, then on home for every account", async () => {
    const { landingView, markOnboardingDone, state } = await loadClient();
    state.user = { id: "alice" };
    expect(landingView()).toBe("onboarding");
    markOnboardingDone();
    state.user = { id: "bob" };
    expect(landingView()).toBe("home");
  });

  it("lands on the launcher in launcher mode whatever the onboarding marker says", async () => {
    const { landingView, markOnboardingDone } = await loadClient("?mode=launcher");
    expect(landingView()).toBe("launcher");
    markOnboardingDone();
    expect(landingView()).toBe("launcher");
  });

  it("keeps the hidden panel per account, and the stored flag survives another account", async () => {
    const { loadHomeQuickUsePreference, setHomeQuickUseCollapsed, state, setRenderer } = await loadClient();
    const renders = vi.fn();
    setRenderer(renders);
    state.user = { id: "alice" };
    setHomeQuickUseCollapsed(true);
    await taskEnded();
    expect(renders).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem("lumeno.desktop.home-quick-use-collapsed.v1.alice")).toBe("1");

    state.user = { id: "bob" };
    loadHomeQuickUsePreference();
    expect(state.homeQuickUseCollapsed).toBe(false);
    state.user = { id: "alice" };
    loadHomeQuickUsePreference();
    expect(state.homeQuickUseCollapsed).toBe(true);

    setHomeQuickUseCollapsed(false);
    expect(localStorage.getItem("lumeno.desktop.home-quick-use-collapsed.v1.alice")).toBeNull();
  });
});
