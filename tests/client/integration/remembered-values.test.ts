// Remembered values through the real host store: they outlive the program,
// whether the next start is online or offline, belong to one account, and
// go with their item once its deletion is applied.
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { DEVICE_KEYCHAIN_ACCOUNT } from "../../../client/core/constants";
import { deleteResource, undoDeletion } from "../../../client/core/library/deletion";
import { saveNewPersonalResource } from "../../../client/core/library/new-resource";
import { recordResourceUse } from "../../../client/core/library/resource-use";
import { setRenderer } from "../../../client/core/render";
import { startDesktopGuest } from "../../../client/core/session/guest";
import { initializeDesktop } from "../../../client/core/session/start";
import { state } from "../../../client/core/state";
import { DELETE_UNDO_MS } from "../../../client/core/sync/outbox";
import { syncAll } from "../../../client/core/sync/sync";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { resetState } from "../support/state";
import { restartHost, startHost, type TestHost } from "./support/host";
import { startService, type TestService } from "./support/service";

let service: TestService;
let host: TestHost;

beforeEach(async () => {
  resetState();
  localStorage.clear();
  useChineseSystemLanguage();
  setRenderer(() => undefined);
  host = await startHost();
  service = await startService();
  await startDesktopGuest();
  expect(state.syncState).toBe("synced");
});

afterEach(async () => {
  vi.restoreAllMocks();
  await service.stop();
  await host.stop();
});

// A new start of the program: a new host process on the same data
// directory and keyring, nothing in memory.
async function restart(): Promise<void> {
  await host.crash();
  host = await restartHost(host);
  resetState();
  await initializeDesktop();
}

it("offers the values used before a restart, online or offline, and never to another account", async () => {
  await saveNewPersonalResource({ title: "客户回复", description: "", body: "给{{客户}}：{{密码}}", kind: "prompt" }, () => undefined);
  const id = state.resources.find((item) => item.title === "客户回复")!.id;
  recordResourceUse(id, false, { 客户: "张三\n\"王五\"", 密码: "hunter2" });
  const remembered = { [id]: { 客户: "张三\n\"王五\"" } };
  await vi.waitFor(async () =>
    expect(JSON.parse(String(await host.invoke("local_db_list_remembered_values")))).toEqual(remembered),
  );

  await restart();
  expect(state).toMatchObject({ syncState: "synced", rememberedValues: remembered });

  service.routeTo("http://127.0.0.1:1");
  await restart();
  expect(state).toMatchObject({ syncState: "offline", rememberedValues: remembered });

  // Another account on this device (a guest of a new device key): the store
  // switches to it and lists none.
  service.routeTo(service.server.url);
  const first = state.user!.id;
  host.credentials.delete(DEVICE_KEYCHAIN_ACCOUNT);
  await startDesktopGuest();
  expect(state.user!.id).not.toBe(first);
  expect(state.rememberedValues).toEqual({});
  expect(await host.invoke("local_db_list_remembered_values")).toBe("{}");
});

it("keeps an item's values through an undone deletion and drops them once a deletion is applied", async () => {
  await saveNewPersonalResource({ title: "周报", description: "", body: "{{周}}", kind: "prompt" }, () => undefined);
  const id = state.resources.find((item) => item.title === "周报")!.id;
  recordResourceUse(id, false, { 周: "第 3 周" });
  const listed = async () => JSON.parse(String(await host.invoke("local_db_list_remembered_values"))) as unknown;
  await vi.waitFor(async () => expect(await listed()).toEqual({ [id]: { 周: "第 3 周" } }));
  vi.spyOn(window, "confirm").mockReturnValue(true);

  await deleteResource(id);
  await undoDeletion();
  await syncAll();
  expect(await listed()).toEqual({ [id]: { 周: "第 3 周" } });

  await deleteResource(id);
  vi.spyOn(Date, "now").mockReturnValue(Date.now() + DELETE_UNDO_MS);
  await syncAll();
  await vi.waitFor(async () => expect(await listed()).toEqual({}));
  expect(state.rememberedValues).toEqual({});
});
