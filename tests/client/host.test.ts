import { afterEach, describe, expect, it, vi } from "vitest";

import { HOST_BRIDGE_ABSENT, invoke } from "../../client/core/platform/host";

describe("invoke", () => {
  afterEach(() => {
    delete window.lumenoHost;
  });

  it("fails at once with the native-app text when there is no host bridge", async () => {
    await expect(invoke("local_db_get_user")).rejects.toThrow(HOST_BRIDGE_ABSENT);
  });

  it("passes the command and its named arguments to the bridge and yields its answer", async () => {
    const bridgeInvoke = vi.fn(async () => "stored");
    window.lumenoHost = { invoke: bridgeInvoke, listen: () => () => {} };
    await expect(invoke("desktop_keychain_get", { account: "active" })).resolves.toBe("stored");
    await expect(invoke("local_db_get_user")).resolves.toBe("stored");
    expect(bridgeInvoke.mock.calls).toEqual([
      ["desktop_keychain_get", { account: "active" }],
      ["local_db_get_user", {}],
    ]);
  });

  it("passes the host's error text through unchanged", async () => {
    window.lumenoHost = {
      invoke: async () => {
        throw new Error("open local database: unable to open database file");
      },
      listen: () => () => {},
    };
    await expect(invoke("local_db_get_user")).rejects.toThrow("open local database: unable to open database file");
  });
});
