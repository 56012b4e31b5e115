import { defineConfig } from "vitest/config";

// lumeno-host-cli.exe under Wine, driven from Linux: the commands as the page
// sends them, on Wine's real Local AppData and Credential Manager. The files
// share one Wine prefix (its Local AppData and credentials), so they run one
// after the other. `./dev test-windows` gives them the prefix and a display.
export default defineConfig({
  test: {
    include: ["tests/windows/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
