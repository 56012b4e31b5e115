// The credential commands in lumeno-host-cli.exe under Wine, on Wine's
// Credential Manager, and the device identity with its lock in Local
// AppData. Wine enforces none of Credential Manager's limits, so the limit
// cases prove the host's own checks.
import { mkdir, utimes } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";

import { dataDirectory, removeDataDirectory, WineHostCli } from "./support/wine-host-cli";

const ACCOUNTS = ["active", "other", "device-key"];
let cli: WineHostCli;

beforeEach(async () => {
  await removeDataDirectory();
  cli = new WineHostCli();
  for (const account of ACCOUNTS) await cli.ok("desktop_keychain_delete", { account });
});

afterEach(async () => {
  await cli.stop();
});

it("keeps each account's secret across processes, never overwritten by an empty one", async () => {
  const token = "tok-令牌-😀";
  expect(await cli.ok("desktop_keychain_get", { account: "active" })).toBeNull();
  expect(await cli.ok("desktop_keychain_set", { account: "active", value: token })).toBeNull();
  expect(await cli.ok("desktop_keychain_set", { account: "other", value: "second" })).toBeNull();
  expect(await cli.ok("desktop_keychain_set", { account: "active", value: "" })).toBeNull();
  await cli.stop();

  cli = new WineHostCli();
  expect(await cli.ok("desktop_keychain_get", { account: "active" })).toBe(token);
  expect(await cli.ok("desktop_keychain_get", { account: "other" })).toBe("second");
  expect(await cli.ok("desktop_keychain_delete", { account: "active" })).toBeNull();
  expect(await cli.ok("desktop_keychain_delete", { account: "active" })).toBeNull();
  expect(await cli.ok("desktop_keychain_get", { account: "active" })).toBeNull();
});

it("checks the account and secret limits before writing", async () => {
  const longest = "😀".repeat(640); // 1,280 UTF-16 code units
  expect(await cli.ok("desktop_keychain_set", { account: "active", value: longest })).toBeNull();
  expect(await cli.ok("desktop_keychain_get", { account: "active" })).toBe(longest);
  expect(await cli.error("desktop_keychain_set", { account: "active", value: `${longest}x` })).toBe(
    "store Windows credential: the secret is longer than 2560 bytes as UTF-16 (1280 code units)",
  );
  expect(await cli.ok("desktop_keychain_get", { account: "active" })).toBe(longest);

  const account = "a".repeat(514);
  const refused = "open Windows credential store: the account is longer than 513 bytes";
  expect(await cli.error("desktop_keychain_get", { account })).toBe(refused);
  expect(await cli.error("desktop_keychain_set", { account, value: "x" })).toBe(refused);
  expect(await cli.error("desktop_keychain_delete", { account })).toBe(refused);
});

it("creates the device identity once, also when two processes race for it", async () => {
  expect(await cli.error("desktop_keychain_get_or_create", { account: "device-key", candidate: "short" })).toBe(
    "invalid desktop device identity",
  );
  const second = new WineHostCli();
  const [one, two] = await Promise.all([
    cli.ok("desktop_keychain_get_or_create", { account: "device-key", candidate: "A".repeat(43) }),
    second.ok("desktop_keychain_get_or_create", { account: "device-key", candidate: "B".repeat(43) }),
  ]);
  await second.stop();
  expect(one).toBe(two);
  expect(await cli.ok("desktop_keychain_get_or_create", { account: "device-key", candidate: "C".repeat(43) })).toBe(one);
});

it("waits for a held identity lock, and takes over one left behind long ago", async () => {
  const lock = join(dataDirectory(), "device-key-initialization.lock");
  await mkdir(lock, { recursive: true });
  const candidate = "D".repeat(43);
  expect(await cli.error("desktop_keychain_get_or_create", { account: "device-key", candidate })).toBe(
    "设备身份初始化正在进行，请稍后重试",
  );
  const longAgo = new Date(Date.now() - 120_000);
  await utimes(lock, longAgo, longAgo);
  expect(await cli.ok("desktop_keychain_get_or_create", { account: "device-key", candidate })).toBe(candidate);
});
