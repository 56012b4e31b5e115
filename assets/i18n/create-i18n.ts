// One locale instance: lookups by key, exact-text translation of the fixed
// Chinese interface texts, and locale-aware dates and language names.
import { enUSMessages, type MessageKey } from "./catalog.en-US";
import { zhCNMessages } from "./catalog.zh-CN";
import { desktopDynamicEnglish } from "./dynamic-table";
import { DEFAULT_LOCALE, resolveLocale, type Locale } from "./locales";
import { desktopStaticEnglish } from "./static-table";
import { desktopSupplementEnglish } from "./supplement-table";

export const messages: Readonly<Record<Locale, Readonly<Record<MessageKey, string>>>> = Object.freeze({
  "zh-CN": Object.freeze(zhCNMessages),
  "en-US": Object.freeze(enUSMessages),
});

export type MessageParams = Readonly<Record<string, unknown>>;

export interface I18n {
  readonly locale: Locale;
  setLocale(next: unknown): Locale;
  t(key: string, params?: MessageParams): string;
  countText(key: string, count: number): string;
  staticText(text: string): string;
  formatDate(value: unknown, options?: Intl.DateTimeFormatOptions): string;
  languageName(value: unknown): string;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;
// The variable fields' placeholder is "输入 " + a variable name.
const ENTER_PREFIX = /^输入\s+/;

export function createI18n(initialLocale: unknown): I18n {
  let locale = resolveLocale(initialLocale);

  function t(key: string, params?: MessageParams): string {
    const text =
      lookup(messages[locale], key) ??
      lookup(messages[DEFAULT_LOCALE], key) ??
      messages[DEFAULT_LOCALE]["i18n.unavailable"];
    return text.replace(PLACEHOLDER, (written, name: string) => {
      const value = params && Object.hasOwn(params, name) ? params[name] : undefined;
      return value === undefined || value === null ? written : String(value);
    });
  }

  // A text with a number in it: exactly one takes the key's "One" text
  // ("1 item"), any other number the key's own ("0 items", "2 items").
  function countText(key: string, count: number): string {
    return t(count === 1 ? `${key}One` : key, { count });
  }

  function staticText(text: string): string {
    if (locale !== "en-US") return text;
    // Exact entries come first: a few table rows themselves begin with "输入 ".
    const english =
      lookup(desktopStaticEnglish, text) ??
      lookup(desktopDynamicEnglish, text) ??
      lookup(desktopSupplementEnglish, text);
    if (english !== undefined) return english;
    return ENTER_PREFIX.test(text) ? `Enter ${text.replace(ENTER_PREFIX, "")}` : text;
  }

  function formatDate(value: unknown, options?: Intl.DateTimeFormatOptions): string {
    if (value === undefined || value === null) return "";
    try {
      return new Intl.DateTimeFormat(locale, options).format(new Date(value as string | number | Date));
    } catch {
      return String(value);
    }
  }

  function languageName(value: unknown): string {
    const resolved = resolveLocale(value, "");
    if (resolved) return t(`language.${resolved}`);
    if (typeof value === "string" && value.trim()) return value;
    return t("template.unknownLanguage");
  }

  return Object.freeze({
    get locale() {
      return locale;
    },
    setLocale(next: unknown) {
      locale = resolveLocale(next);
      return locale;
    },
    t,
    countText,
    staticText,
    formatDate,
    languageName,
  });
}

// Own entries only, so that "constructor" and the like are not texts.
function lookup(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}
