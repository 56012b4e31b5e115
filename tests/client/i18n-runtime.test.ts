import { describe, expect, it } from "vitest";

import "../../assets/i18n/runtime";

const { createI18n, resolveLocale } = window.LumenoI18n;

describe("published runtime", () => {
  it("is one frozen record without the dynamic table", () => {
    const runtime = window.LumenoI18n;
    expect(Object.isFrozen(runtime)).toBe(true);
    expect(Object.isFrozen(runtime.messages["en-US"])).toBe(true);
    expect(Object.isFrozen(runtime.desktopStaticEnglish)).toBe(true);
    expect(Object.keys(runtime).sort()).toEqual(
      ["DEFAULT_LOCALE", "SUPPORTED_LOCALES", "createI18n", "desktopStaticEnglish", "messages", "resolveLocale"].sort(),
    );
    expect(runtime.SUPPORTED_LOCALES).toEqual(["zh-CN", "en-US"]);
    expect(runtime.DEFAULT_LOCALE).toBe("en-US");
  });
});

describe("resolveLocale", () => {
  it.each([
    [["fr-FR", "zh-CN"], "en-US"],
    ["zh_TW", "zh-CN"],
    ["zh-Hant-HK", "zh-CN"],
    ["zh-cn", "zh-CN"],
    ["en-GB", "en-US"],
    ["EN", "en-US"],
    ["en-US", "en-US"],
    ["", "en-US"],
    [[], "en-US"],
    [42, "en-US"],
    [null, "en-US"],
  ])("%j → %s", (candidate, locale) => {
    expect(resolveLocale(candidate)).toBe(locale);
  });

  it("answers the given fallback for anything it cannot resolve", () => {
    expect(resolveLocale("fr", "")).toBe("");
    expect(resolveLocale(undefined, "zh-CN")).toBe("zh-CN");
    expect(resolveLocale("en_AU", "")).toBe("en-US");
  });
});

describe("createI18n", () => {
  it("resolves its initial and later locales", () => {
    const i18n = createI18n(["zh-TW", "en-US"]);
    expect(i18n.locale).toBe("zh-CN");
    expect(i18n.setLocale("de-DE")).toBe("en-US");
    expect(i18n.locale).toBe("en-US");
  });

  it("looks keys up in the locale in force and fills given placeholders", () => {
    const i18n = createI18n("zh-CN");
    expect(i18n.t("language.saved")).toBe("显示语言已保存。");
    expect(i18n.t("settings.updateProgress", { percent: 0 })).toBe("正在下载更新… 0%");
    expect(i18n.t("settings.updateConfirm", { version: null })).toBe("下载并安装 {version}？应用将重启。");
    expect(i18n.t("settings.shortcut.saved")).toBe("快捷键已保存：{shortcut}");
    i18n.setLocale("en-US");
    expect(i18n.t("team.inviteUses", { used: 2, max: 5, extra: "x" })).toBe("Used 2 of 5 times");
    expect(i18n.t("help.supportEmail")).toBe("support@lumeno.test");
  });

  it("answers the English unavailable text for keys missing in both locales", () => {
    for (const locale of ["zh-CN", "en-US"]) {
      const i18n = createI18n(locale);
      expect(i18n.t("settings.nothingHere")).toBe("This text is unavailable.");
      expect(i18n.t("constructor")).toBe("This text is unavailable.");
    }
  });

  it.each([
    ["en-US", 0, "0 items"],
    ["en-US", 1, "1 item"],
    ["en-US", 2, "2 items"],
    ["zh-CN", 1, "1 条"],
    ["zh-CN", 2, "2 条"],
  ])("counts in %s: %i gives %s", (locale, count, text) => {
    expect(createI18n(locale).countText("desktop.resultCount", count)).toBe(text);
  });

  it("has the one form beside every counted English text", () => {
    const english = window.LumenoI18n.messages["en-US"] as Readonly<Record<string, string>>;
    const counted = Object.keys(english).filter((key) => Object.hasOwn(english, `${key}One`));
    expect(counted.length).toBeGreaterThan(8);
    for (const key of counted) {
      expect(english[`${key}One`], key).toMatch(/^(?!.*\{count\}).*\b1\b/);
      expect(english[key], key).toContain("{count}");
    }
  });

  it("fills only own parameters, never inherited ones", () => {
    expect(createI18n("en-US").t("common.updated", {})).toBe("Updated {time}");
    expect(createI18n("en-US").t("common.updated", Object.create({ time: "inherited" }))).toBe("Updated {time}");
  });

  describe("staticText", () => {
    it("returns every text unchanged outside English", () => {
      const i18n = createI18n("zh-CN");
      for (const text of ["快速调用", "请先登录", "输入 客户名称"]) expect(i18n.staticText(text)).toBe(text);
    });

    it.each([
      ["快速调用", "Quick access"],
      ["请先登录", "Sign in first."],
      ["输入内容后会自动暂存到本机。", "What you type is kept on this device automatically."],
      ["输入 客户名称", "Enter 客户名称"],
      ["输入\u3000topic", "Enter topic"],
      // Rows that themselves begin with "输入 " keep their own English.
      ["输入 Prompt 后自动生成", "Generated automatically once you enter a Prompt"],
      [" 快速调用", " 快速调用"],
      ["请先登录：network down", "请先登录：network down"],
      ["toString", "toString"],
    ])("in English: %j → %j", (text, english) => {
      expect(createI18n("en-US").staticText(text)).toBe(english);
    });
  });

  it("formats dates for the locale in force and passes unformattable values through", () => {
    const i18n = createI18n("en-US");
    const options = { month: "long", timeZone: "UTC" } as const;
    expect(i18n.formatDate("2024-03-05T10:00:00Z", options)).toBe("March");
    i18n.setLocale("zh-CN");
    expect(i18n.formatDate("2024-03-05T10:00:00Z", options)).toBe("三月");
    expect(i18n.formatDate("not a date", options)).toBe("not a date");
    expect(i18n.formatDate(null)).toBe("");
    expect(i18n.formatDate(undefined)).toBe("");
  });

  it("names content languages", () => {
    const chinese = createI18n("zh-CN");
    expect(chinese.languageName("zh")).toBe("简体中文");
    expect(chinese.languageName("en_GB")).toBe("English");
    expect(chinese.languageName("fr")).toBe("fr");
    expect(chinese.languageName("  ")).toBe("未标注");
    expect(chinese.languageName(undefined)).toBe("未标注");
    const english = createI18n("en-US");
    expect(english.languageName("zh-Hant")).toBe("Simplified Chinese");
    expect(english.languageName("")).toBe("Unspecified");
  });
});
