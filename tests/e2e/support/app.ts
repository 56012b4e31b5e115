// Where the built app lives and how to give it a fresh profile.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const buildDir = resolve(process.env.LUMENO_BUILD_DIR ?? "build");
export const appBinary = join(buildDir, "lumeno");

// A fresh data home: the app's data directory inside it does not exist yet.
export function freshDataHome(): string {
  return mkdtempSync(join(tmpdir(), "lumeno-e2e-"));
}

export function dataDirectory(dataHome: string): string {
  return join(dataHome, "com.lumeno.desktop");
}
