// Editing, deleting and starring personal items, offline-first, against the
// real service and the real host store.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { desktopI18n } from "../../../client/core/i18n";
import { beginEdit } from "../../../client/core/library/create-draft-storage";
import { deleteResource, undoDeletion } from "../../../client/core/library/deletion";
import { saveEditedResource } from "../../../client/core/library/edit";
import { toggleFavorite } from "../../../client/core/library/favorite";
import { saveNewPersonalResource } from "../../../client/core/library/new-resource";
import type { Resource } from "../../../client/core/library/resource-record";
import { loadLocalResources } from "../../../client/core/library/resources";
import { apiRequest } from "../../../client/core/platform/api";
import { sha256Hex } from "../../../client/core/platform/crypto";
import { state } from "../../../client/core/state";
import { DELETE_UNDO_MS } from "../../../client/core/sync/outbox";
import { bootstrapWorkspace, syncAll } from "../../../client/core/sync/sync";
import { cachedItems, outboxRecords, startClient, type TestClient } from "./support/client";

let client: TestClient;

beforeEach(async () => {
  localStorage.clear();
  client = await startClient();
  await syncAll();
});

afterEach(async () => {
  vi.restoreAllMocks();
  await client.stop();
});

async function savedItem(title: string): Promise<Resource> {
  let saved: Resource | undefined;
  await saveNewPersonalResource({ body: `${title} {{客户}}`, title, description: "", kind: "prompt" }, (item) => {
    saved = item;
  });
  expect(await outboxRecords()).toEqual([]);
  return state.resources.find((item) => item.id === saved!.id)!;
}

function serviceItem(id: string): Promise<Record<string, unknown>> {
  return client.remote("GET", `/playbooks/${id}`);
}

async function edit(item: Resource, title: string): Promise<void> {
  beginEdit(item);
  await saveEditedResource({ body: item.body, title, description: "", kind: "prompt" }, () => undefined);
}

// The undo window, passed without waiting for it.
function afterUndoWindow(): void {
  const now = Date.now();
  vi.spyOn(Date, "now").mockReturnValue(now + DELETE_UNDO_MS);
}

describe("editing", () => {
  it("puts the new text on the service as the next version", async () => {
    const item = await savedItem("周报");
    await edit(item, "周报（改）");
    expect(await serviceItem(item.id)).toMatchObject({ title: "周报（改）", version: item.version! + 1 });
    expect(await outboxRecords()).toEqual([]);
  });

  it("keeps this device's text as a conflict copy when another device changed the item first", async () => {
    const item = await savedItem("周报");
    await client.remote("PATCH", `/playbooks/${item.id}`, { title: "另一台设备的标题" });
    await edit(item, "这台设备的标题");
    expect(await serviceItem(item.id)).toMatchObject({ title: "另一台设备的标题" });
    const copy = state.resources.find((shown) => shown.title === "这台设备的标题（冲突副本）")!;
    expect(copy).toBeDefined();
    expect(await serviceItem(copy.id)).toMatchObject({ title: "这台设备的标题（冲突副本）" });
    expect(state.notice).toMatchObject({ text: desktopI18n.t("editor.conflictQueued"), type: "warning" });
  });
});

describe("deleting", () => {
  it("sends the deletion once the undo window has closed, and the service drops the item", async () => {
    const item = await savedItem("周报");
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await deleteResource(item.id);
    expect((await cachedItems()).map((cached) => cached.id)).not.toContain(item.id);
    await syncAll();
    expect(await serviceItem(item.id)).toMatchObject({ id: item.id });
    expect((await outboxRecords()).map((record) => record.type)).toEqual(["delete"]);

    afterUndoWindow();
    await syncAll();
    await expect(serviceItem(item.id)).rejects.toThrow(/404/);
    expect(await outboxRecords()).toEqual([]);
    const snapshot = await client.remote("GET", `/sync/bootstrap?workspace_id=${state.personalWorkspaceId}`);
    expect((snapshot.items as Resource[]).map((shown) => shown.id)).not.toContain(item.id);
  });

  it("puts the item back unchanged on undo, and nothing reaches the service", async () => {
    const item = await savedItem("周报");
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await deleteResource(item.id);
    await undoDeletion();
    expect((await cachedItems()).find((cached) => cached.id === item.id)).toMatchObject({ title: "周报", version: item.version });
    expect(state.resources.map((shown) => shown.id)).toContain(item.id);
    afterUndoWindow();
    await syncAll();
    expect(await serviceItem(item.id)).toMatchObject({ title: "周报", version: item.version });
    expect(await outboxRecords()).toEqual([]);
  });

  it("keeps a deletion made offline over a restart, and a fresh snapshot does not bring the item back", async () => {
    const item = await savedItem("周报");
    vi.spyOn(window, "confirm").mockReturnValue(true);
    client.service.routeTo("http://127.0.0.1:9");
    await deleteResource(item.id);
    // A restart: the cache read again, then a pass that loads the whole workspace anew.
    await loadLocalResources();
    expect(state.resources.map((shown) => shown.id)).not.toContain(item.id);
    client.service.routeTo(client.service.server.url);
    await bootstrapWorkspace(state.personalWorkspaceId);
    expect((await cachedItems()).map((cached) => cached.id)).not.toContain(item.id);
    expect((await outboxRecords()).map((record) => [record.type, record.entityId])).toEqual([["delete", item.id]]);
    afterUndoWindow();
    await syncAll();
    await expect(serviceItem(item.id)).rejects.toThrow(/404/);
  });

  it("keeps the newer version when another device changed the item before the deletion arrived", async () => {
    const item = await savedItem("周报");
    await client.remote("PATCH", `/playbooks/${item.id}`, { title: "另一台设备的标题" });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await deleteResource(item.id);
    afterUndoWindow();
    await syncAll();
    expect(await serviceItem(item.id)).toMatchObject({ title: "另一台设备的标题" });
    expect(state.resources.find((shown) => shown.id === item.id)).toMatchObject({ title: "另一台设备的标题" });
    expect(state.notice).toMatchObject({ text: "这条内容已在其他设备上修改，已保留较新的版本，没有删除。" });
  });
});

describe("favourites", () => {
  it("reaches the service without a new version, and a flag set elsewhere reaches this device", async () => {
    const item = await savedItem("周报");
    await toggleFavorite(item.id);
    await syncAll();
    expect(await serviceItem(item.id)).toMatchObject({ favorite: true, version: item.version });
    expect(await outboxRecords()).toEqual([]);
    // The pass read the item's older change from the feed before it sent the star.
    expect((await cachedItems()).find((cached) => cached.id === item.id)!.favorite).toBe(true);

    // Another device takes the star away: this device's next pass picks it up.
    const payload = { favorite: false };
    await apiRequest("/sync/mutations", {
      method: "POST",
      headers: { "Idempotency-Key": "other-device-batch" },
      body: JSON.stringify({
        operations: [
          {
            id: "other-device-op",
            operation_id: "other-device-op",
            type: "favorite",
            entity: "playbook",
            workspace_id: state.personalWorkspaceId,
            entity_id: item.id,
            base_version: 0,
            request_hash: await sha256Hex(JSON.stringify(payload)),
            payload,
          },
        ],
      }),
    });
    await syncAll();
    expect(state.resources.find((shown) => shown.id === item.id)!.favorite).toBe(false);
    expect((await cachedItems()).find((cached) => cached.id === item.id)!.favorite).toBe(false);
  });
});
