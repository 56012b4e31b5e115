import { defineConfig } from "vitest/config";

import { vitePinyinReadings } from "../../../client/pinyin-readings.mjs";

// The client core against the real reference service (started per test file
// on a free port) and the real host store (build/lumeno-host-cli). The client
// is built for a fixed service address that the tests route to their server.
export default defineConfig({
  plugins: [vitePinyinReadings()],
  define: {
    __LUMENO_API_BASE_URL__: JSON.stringify("http://service.lumeno.test"),
    __LUMENO_SUPPORT_EMAIL__: JSON.stringify("support@lumeno.test"),
    __LUMENO_VERSION__: JSON.stringify("0.0.0-test"),
  },
  test: {
    include: ["tests/client/integration/**/*.test.ts"],
    environment: "jsdom",
    // The locale runtime as the start document loads it, then the page's side
    // of core as the client script installs it.
    setupFiles: ["tests/client/support/locale-runtime.ts", "tests/client/support/page-side.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
