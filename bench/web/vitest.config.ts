import { defineConfig } from "vitest/config";

import { vitePinyinReadings } from "../../client/pinyin-readings.mjs";

// The web view benchmarks (./dev bench shortcut|keystroke|memory): the real
// app under Xvfb, driven through WebKitWebDriver, one app at a time. Kept
// out of the test suites: they print figures and assert no timing. Each
// figure line goes to standard output as printed.
export default defineConfig({
  plugins: [vitePinyinReadings()],
  test: {
    include: ["bench/web/**/*.measure.ts"],
    fileParallelism: false,
    testTimeout: 900_000,
    hookTimeout: 300_000,
    onConsoleLog(log, type) {
      (type === "stderr" ? process.stderr : process.stdout).write(log);
      return false;
    },
  },
});
