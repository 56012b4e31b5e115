// The two interface locales and the rule that maps any language tag onto them.
export const SUPPORTED_LOCALES = Object.freeze(["zh-CN", "en-US"] as const);

export type Locale = (typeof SUPPORTED_LOCALES)[number];

export const DEFAULT_LOCALE: Locale = "en-US";

/**
 * Maps a language tag (or a preference list, of which only the first entry
 * counts) onto a supported locale by its language part, so `zh-TW` and `en_GB`
 * resolve too. Anything else yields `fallback`.
 */
export function resolveLocale<F extends string = Locale>(
  candidate: unknown,
  fallback: F = DEFAULT_LOCALE as F,
): Locale | F {
  const first: unknown = Array.isArray(candidate) ? candidate[0] : candidate;
  if (typeof first !== "string") return fallback;
  const tag = first.replaceAll("_", "-");
  if (isSupportedLocale(tag)) return tag;
  const language = tag.split("-", 1)[0].toLowerCase();
  if (language === "en") return "en-US";
  if (language === "zh") return "zh-CN";
  return fallback;
}

function isSupportedLocale(tag: string): tag is Locale {
  return (SUPPORTED_LOCALES as readonly string[]).includes(tag);
}
