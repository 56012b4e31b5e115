// The client's locale instance, created from the system's languages.
import type { I18n } from "../../assets/i18n/runtime";

// The system's preferred languages, most preferred first.
export function systemLanguages(): readonly string[] | string {
  return navigator.languages?.length ? navigator.languages : navigator.language;
}

// The start document runs the locale runtime before this script.
export const desktopI18n: I18n = window.LumenoI18n.createI18n(systemLanguages());
