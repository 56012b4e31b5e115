import { afterEach, describe, expect, it, vi } from "vitest";

import { DEVICE_KEY_SAVE_FAILED, getDesktopDeviceKey } from "../../client/core/session/device-key";

function installKeychain(stored: unknown, kept: (candidate: string) => unknown) {
  const calls: [string, Record<string, unknown>][] = [];
  window.lumenoHost = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      return command === "desktop_keychain_get" ? stored : kept(String(args.candidate));
    }),
    listen: () => () => {},
  };
  return calls;
}

describe("getDesktopDeviceKey", () => {
  afterEach(() => {
    delete window.lumenoHost;
  });

  it("uses a stored key of the right shape without creating one", async () => {
    const calls = installKeychain("abcdefghijklmnop", () => "unused");
    expect(await getDesktopDeviceKey()).toBe("abcdefghijklmnop");
    expect(calls).toEqual([["desktop_keychain_get", { account: "device-key" }]]);
  });

  it("offers a 43-character candidate when the stored key is missing or too short, and takes the host's answer", async () => {
    for (const stored of [null, "abcdefghijklmno"]) {
      const calls = installKeychain(stored, () => "kept-by-another-start-1");
      expect(await getDesktopDeviceKey()).toBe("kept-by-another-start-1");
      expect(calls[1]![0]).toBe("desktop_keychain_get_or_create");
      expect(calls[1]![1]).toMatchObject({ account: "device-key", candidate: expect.stringMatching(/^[A-Za-z0-9_-]{43}$/) });
    }
  });

  it("fails when the host's answer is not a usable key", async () => {
    installKeychain(null, () => "bad key with blanks");
    await expect(getDesktopDeviceKey()).rejects.toThrow(DEVICE_KEY_SAVE_FAILED);
  });
});
