import { defineConfig } from "vitest/config";

// The reference service's own suite: each test file starts its own service
// instances on ephemeral loopback ports with their own database files.
export default defineConfig({
  test: {
    include: ["devserver/test/**/*.test.ts"],
    environment: "node",
  },
});
