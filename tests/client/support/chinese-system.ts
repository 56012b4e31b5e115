import { vi } from "vitest";

import { desktopI18n } from "../../../client/core/i18n";

// A system whose preferred language is Chinese, so that catalog texts and a
// language preference of `system` read as the client writes them.
export function useChineseSystemLanguage(): void {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(["zh-CN"]);
  desktopI18n.setLocale("zh-CN");
}
