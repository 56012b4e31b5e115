import { afterEach, describe, expect, it, vi } from "vitest";

import { base64Url, randomID, randomUrlToken, sha256Hex } from "../../client/core/platform/crypto";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("random and hashing tools", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    [[], ""],
    [[0xfb], "-w"],
    [[0xff, 0xff], "__8"],
    [[0x66, 0x6f, 0x6f, 0x62, 0x61], "Zm9vYmE"],
  ])("base64Url(%j) is %j", (bytes, text) => {
    expect(base64Url(new Uint8Array(bytes))).toBe(text);
  });

  it("makes URL-safe tokens of 43 characters from 32 bytes and 64 from 48", () => {
    expect(randomUrlToken()).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(randomUrlToken(48)).toMatch(/^[A-Za-z0-9_-]{64}$/);
  });

  it("makes version-4 UUIDs, also without the platform's UUID", () => {
    expect(randomID()).toMatch(UUID_V4);
    vi.spyOn(crypto, "getRandomValues").mockImplementation(<T extends ArrayBufferView>(array: T) => {
      new Uint8Array(array.buffer).fill(0xff);
      return array;
    });
    Object.defineProperty(crypto, "randomUUID", { value: undefined, configurable: true });
    try {
      expect(randomID()).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    } finally {
      delete (crypto as { randomUUID?: unknown }).randomUUID;
    }
    expect(typeof crypto.randomUUID).toBe("function");
  });

  it("hashes the UTF-8 bytes of a text", async () => {
    expect(await sha256Hex("")).toBe("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    expect(await sha256Hex("中")).toBe("a567bdaa11367f260f0708391f4d10766b5962f565d9e432f17981a3584fe1e2");
  });
});
