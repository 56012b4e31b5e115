import { defineConfig } from "vitest/config";

// The real app under Xvfb, driven through WebKitWebDriver. One app at a time:
// the machine has two cores and each app starts a few WebKit processes.
export default defineConfig({
  test: {
    include: ["tests/e2e/**/*.test.ts"],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
