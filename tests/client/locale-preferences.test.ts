import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import "../../assets/i18n/runtime";
import { apiRequest } from "../../client/core/platform/api";
import { desktopI18n } from "../../client/core/i18n";
import {
  applyDesktopLocale,
  loadCachedDesktopLocale,
  loadDesktopLocalePreferences,
  normalizeUILocale,
  updateDesktopLocale,
} from "../../client/core/settings/locale";
import { setRenderer } from "../../client/core/render";
import { state } from "../../client/core/state";

vi.mock("../../client/core/platform/api", () => ({ apiRequest: vi.fn() }));

const request = vi.mocked(apiRequest);
const localeKey = (account: string) => `lumeno.desktop.ui-locale.v1.${account}`;
const pendingKey = (account: string) => `lumeno.desktop.ui-locale-pending.v1.${account}`;

function signIn(id: string): void {
  state.user = { id };
  state.accessToken = "token";
}

function answerLocale(locale: string): void {
  request.mockResolvedValueOnce({ locale });
}

function failRequest(): void {
  request.mockRejectedValueOnce(Object.assign(new Error("服务端暂时不可用"), { status: 0 }));
}

function sentRequests(): unknown[] {
  return request.mock.calls.map(([path, init]) => [path, init?.method ?? "GET", init?.body && JSON.parse(init.body)]);
}

beforeEach(() => {
  localStorage.clear();
  request.mockReset();
  state.user = null;
  state.accessToken = "";
  state.notice = null;
  setRenderer(() => {});
  applyDesktopLocale("zh-CN");
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("normalizeUILocale", () => {
  it.each([
    ["system", "system"],
    ["zh-CN", "zh-CN"],
    ["en-US", "en-US"],
    ["en", "system"],
    ["EN-US", "system"],
    [null, "system"],
    [3, "system"],
  ])("%j → %s", (value, preference) => {
    expect(normalizeUILocale(value)).toBe(preference);
  });
});

describe("applyDesktopLocale", () => {
  it("puts the preference in force on the state, the runtime and the document", () => {
    applyDesktopLocale("en-US");
    expect(state.uiLocalePreference).toBe("en-US");
    expect(state.uiLocale).toBe("en-US");
    expect(desktopI18n.locale).toBe("en-US");
    expect(document.documentElement.lang).toBe("en-US");
    expect(localStorage.length).toBe(0);
  });

  it("follows the system's first preferred language for system and unknown values", () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["zh-TW", "en-US"]);
    applyDesktopLocale("fr-FR", true);
    expect(state.uiLocalePreference).toBe("system");
    expect(state.uiLocale).toBe("zh-CN");
    expect(localStorage.getItem(localeKey("anonymous"))).toBe("system");
  });

  it("stores under the signed-in account when persisting, and the cache reads it back", () => {
    signIn("u1");
    applyDesktopLocale("en-US", true);
    expect(localStorage.getItem(localeKey("u1"))).toBe("en-US");
    applyDesktopLocale("zh-CN");
    loadCachedDesktopLocale();
    expect(state.uiLocale).toBe("en-US");
  });
});

describe("loadDesktopLocalePreferences", () => {
  it("adopts the guest choice, sends it, and drops the guest key once the service accepted it", async () => {
    localStorage.setItem(localeKey("anonymous"), "en-US");
    localStorage.setItem("lumeno.desktop.home-quick-use-collapsed.v1.u1", "1");
    signIn("u1");
    answerLocale("en-US");
    await loadDesktopLocalePreferences();
    expect(sentRequests()).toEqual([["/me/preferences", "PATCH", { locale: "en-US" }]]);
    expect(state.uiLocale).toBe("en-US");
    expect(state.homeQuickUseCollapsed).toBe(true);
    expect(localStorage.getItem(localeKey("u1"))).toBe("en-US");
    expect(localStorage.getItem(localeKey("anonymous"))).toBeNull();
    expect(localStorage.getItem(pendingKey("u1"))).toBeNull();
  });

  it("keeps a refused guest choice pending and sends it with the next load", async () => {
    localStorage.setItem(localeKey("anonymous"), "en-US");
    signIn("u1");
    failRequest();
    await loadDesktopLocalePreferences();
    expect(state.uiLocale).toBe("en-US");
    expect(localStorage.getItem(localeKey("anonymous"))).toBe("en-US");
    expect(localStorage.getItem(pendingKey("u1"))).toBe("en-US");
    expect(state.notice).toBeNull();

    answerLocale("en-US");
    await loadDesktopLocalePreferences();
    expect(sentRequests()[1]).toEqual(["/me/preferences", "PATCH", { locale: "en-US" }]);
    expect(localStorage.getItem(pendingKey("u1"))).toBeNull();
  });

  it("keeps the account's own choice over the guest's and takes the service's value", async () => {
    localStorage.setItem(localeKey("anonymous"), "en-US");
    localStorage.setItem(localeKey("u1"), "zh-CN");
    signIn("u1");
    const rendered = vi.fn();
    setRenderer(rendered);
    request.mockImplementationOnce(async () => {
      // The choice in force while the request is under way is the account's own.
      expect(state.uiLocale).toBe("zh-CN");
      return { locale: "en-US" };
    });
    await loadDesktopLocalePreferences();
    expect(sentRequests()).toEqual([["/me/preferences", "GET", undefined]]);
    expect(state.uiLocale).toBe("en-US");
    expect(localStorage.getItem(localeKey("u1"))).toBe("en-US");
    expect(localStorage.getItem(localeKey("anonymous"))).toBe("en-US");
    expect(rendered).toHaveBeenCalledOnce();
  });

  it("stays local without a session", async () => {
    localStorage.setItem(localeKey("u1"), "en-US");
    state.user = { id: "u1" };
    await loadDesktopLocalePreferences();
    expect(request).not.toHaveBeenCalled();
    expect(state.uiLocale).toBe("en-US");
  });

  it("does not apply an answer to an account that signed in meanwhile", async () => {
    localStorage.setItem(localeKey("u1"), "zh-CN");
    signIn("u1");
    request.mockImplementationOnce(async () => {
      signIn("u2");
      return { locale: "en-US" };
    });
    await loadDesktopLocalePreferences();
    expect(state.uiLocale).toBe("zh-CN");
    expect(localStorage.getItem(localeKey("u2"))).toBeNull();
  });
});

describe("updateDesktopLocale", () => {
  it("applies and renders at once, and stays local when signed out", async () => {
    const rendered = vi.fn();
    setRenderer(rendered);
    await updateDesktopLocale("en-US");
    expect(state.uiLocale).toBe("en-US");
    expect(rendered).toHaveBeenCalled();
    expect(localStorage.getItem(localeKey("anonymous"))).toBe("en-US");
    expect(request).not.toHaveBeenCalled();
  });

  it("saves the choice on the service and confirms in the new language", async () => {
    signIn("u1");
    localStorage.setItem(pendingKey("u1"), "zh-CN");
    answerLocale("en-US");
    await updateDesktopLocale("en-US");
    expect(sentRequests()).toEqual([["/me/preferences", "PATCH", { locale: "en-US" }]]);
    expect(localStorage.getItem(pendingKey("u1"))).toBeNull();
    expect(localStorage.getItem(localeKey("u1"))).toBe("en-US");
    expect(state.notice).toMatchObject({ text: "Display language saved.", type: "success" });
  });

  it("keeps a choice the service did not take as pending and warns", async () => {
    signIn("u1");
    failRequest();
    await updateDesktopLocale("zh-CN");
    expect(sentRequests()).toEqual([["/me/preferences", "PATCH", { locale: "zh-CN" }]]);
    expect(state.uiLocale).toBe("zh-CN");
    expect(localStorage.getItem(pendingKey("u1"))).toBe("zh-CN");
    expect(state.notice).toMatchObject({ text: "显示语言暂未同步；会在网络恢复后重试。", type: "warning" });
  });
});
