import { describe, expect, it } from "vitest";

import { enUSMessages } from "../../assets/i18n/catalog.en-US";
import { zhCNMessages } from "../../assets/i18n/catalog.zh-CN";
import { desktopDynamicEnglish } from "../../assets/i18n/dynamic-table";
import { desktopStaticEnglish } from "../../assets/i18n/static-table";
import { desktopSupplementEnglish } from "../../assets/i18n/supplement-table";

const HAN = /\p{Script=Han}/u;
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

function placeholderNames(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)].map((match) => match[1]).sort();
}

describe("message catalogue", () => {
  it("holds the same keys, by prefix, in both locales", () => {
    expect(Object.keys(zhCNMessages).sort()).toEqual(Object.keys(enUSMessages).sort());
    const perPrefix: Record<string, number> = {};
    for (const key of Object.keys(enUSMessages)) {
      const prefix = key.split(".", 1)[0];
      perPrefix[prefix] = (perPrefix[prefix] ?? 0) + 1;
    }
    expect(perPrefix).toEqual({
      app: 1, i18n: 1, language: 6, auth: 38, passwordReset: 18, request: 7, nav: 7, common: 20,
      kind: 4, template: 3, sync: 6, home: 19, library: 8, resource: 3, help: 19, devices: 11,
      settings: 87, editor: 65, team: 121, templates: 25, templateAdmin: 34, extension: 10,
      desktop: 37, verification: 16, limits: 8, queue: 7,
    });
  });

  it("gives every key a text in both locales with the same placeholder names", () => {
    for (const [key, english] of Object.entries(enUSMessages)) {
      const chinese = zhCNMessages[key as keyof typeof enUSMessages];
      expect(english.trim(), key).not.toBe("");
      expect(chinese.trim(), key).not.toBe("");
      expect(placeholderNames(chinese), key).toEqual(placeholderNames(english));
      expect(HAN.test(english), `${key}: ${english}`).toBe(false);
    }
  });
});

describe("translation tables", () => {
  it("have every row of both tables", () => {
    expect(Object.keys(desktopStaticEnglish)).toHaveLength(174);
    expect(Object.keys(desktopDynamicEnglish)).toHaveLength(222);
  });

  it("map Chinese texts to English texts without Chinese left in them", () => {
    const tables = { ...desktopStaticEnglish, ...desktopDynamicEnglish, ...desktopSupplementEnglish };
    for (const [chinese, english] of Object.entries(tables)) {
      expect(HAN.test(chinese), chinese).toBe(true);
      expect(english.trim(), chinese).not.toBe("");
      expect(HAN.test(english), `${chinese} → ${english}`).toBe(false);
    }
  });

  it("agree where both tables list a text, and the supplement adds only texts they lack", () => {
    for (const [chinese, english] of Object.entries(desktopStaticEnglish)) {
      if (Object.hasOwn(desktopDynamicEnglish, chinese)) expect(desktopDynamicEnglish[chinese], chinese).toBe(english);
    }
    for (const chinese of Object.keys(desktopSupplementEnglish)) {
      expect(Object.hasOwn(desktopStaticEnglish, chinese) || Object.hasOwn(desktopDynamicEnglish, chinese), chinese).toBe(false);
    }
  });
});
