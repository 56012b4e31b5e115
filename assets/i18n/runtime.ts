// Locale runtime, loaded as its own script before the client script, which
// creates its locale instance from the global published here.
import { createI18n, messages, type I18n } from "./create-i18n";
import { DEFAULT_LOCALE, resolveLocale, SUPPORTED_LOCALES } from "./locales";
import { desktopStaticEnglish } from "./static-table";

const runtime = Object.freeze({
  SUPPORTED_LOCALES,
  DEFAULT_LOCALE,
  messages,
  desktopStaticEnglish: Object.freeze(desktopStaticEnglish),
  resolveLocale,
  createI18n,
});

export type LumenoI18nRuntime = typeof runtime;
export type { I18n };

declare global {
  interface Window {
    LumenoI18n: LumenoI18nRuntime;
  }
}

window.LumenoI18n = runtime;
