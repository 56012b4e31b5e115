import { defineConfig } from "vitest/config";

import integration from "../../tests/client/integration/vitest.config";

// The sync benchmark (./dev bench bootstrap): the client core in node, set up
// as the client integration tests run it (reference service over loopback,
// lumeno-host-cli as the host store). Kept out of the test suites: it prints
// figures and asserts no timing. Each figure line goes to standard output
// as printed.
export default defineConfig({
  ...integration,
  test: {
    ...integration.test,
    include: ["bench/sync/**/*.measure.ts"],
    testTimeout: 900_000,
    hookTimeout: 300_000,
    onConsoleLog(log, type) {
      (type === "stderr" ? process.stderr : process.stdout).write(log);
      return false;
    },
  },
});
