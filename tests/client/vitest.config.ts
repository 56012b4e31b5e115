import { defineConfig } from "vitest/config";

import { vitePinyinReadings } from "../../client/pinyin-readings.mjs";

export default defineConfig({
  plugins: [vitePinyinReadings()],
  define: {
    __LUMENO_API_BASE_URL__: JSON.stringify("http://127.0.0.1:8080"),
    __LUMENO_SUPPORT_EMAIL__: JSON.stringify("support@lumeno.test"),
    __LUMENO_VERSION__: JSON.stringify("0.0.0-test"),
  },
  test: {
    include: ["tests/client/**/*.test.ts"],
    // Suites that need the reference service and the host run with their own config.
    exclude: ["tests/client/integration/**"],
    environment: "jsdom",
    // The start document runs the locale runtime before the client script,
    // which installs the page's side of core first.
    setupFiles: ["tests/client/support/locale-runtime.ts", "tests/client/support/page-side.ts"],
  },
});
