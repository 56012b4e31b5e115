// What becomes of a change that does not reach the service: the save says
// so, a refusal for good is not sent pass after pass, and the user can retry
// or discard it, against the real service and host store.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { invoke } from "../../../client/core/platform/host";
import { saveNewPersonalResource } from "../../../client/core/library/new-resource";
import { enqueueDesktopMutation, storeAndQueueChange } from "../../../client/core/sync/outbox";
import { variableDescriptors } from "../../../client/core/library/resource-record";
import { state } from "../../../client/core/state";
import { syncAll } from "../../../client/core/sync/sync";
import { discardQueuedChange, retryQueuedChanges } from "../../../client/core/sync/queue-menu";
import { useTemplateResource } from "../../../client/core/library/templates";
import type { CatalogItem } from "../../../client/core/library/template-catalog";
import { cachedItems, newPersonalItem, outboxRecords, startClient, type TestClient } from "./support/client";

let client: TestClient;
const confirm = vi.spyOn(window, "confirm");

beforeEach(async () => {
  client = await startClient();
  confirm.mockReset().mockReturnValue(true);
  // The first pass learns the personal workspace id.
  await syncAll();
});

afterEach(async () => {
  await client.stop();
});

function failMutations(rate: number): void {
  client.service.server.app.faults.update({ failure_rates: rate ? { "/sync/mutations": rate } : {} });
}

function mutationRequests(): number {
  return client.service.requests.filter((request) => request.path === "/api/v1/sync/mutations").length;
}

const TOO_MANY_VARIABLES = variableDescriptors(Array.from({ length: 201 }, (_, index) => `v${index}`));

const TEMPLATE = {
  id: "template-weekly",
  templateId: "template-weekly",
  templateVersion: 1,
  sourceCommitSHA: "abc",
  kind: "prompt",
  title: "周报模板",
  description: "",
  body: "本周 {{事项}}",
  tags: [],
  variables: [{ name: "事项", type: "text", required: false }],
} as unknown as CatalogItem;

describe("what a save says", () => {
  const saves = [
    [
      "a new item",
      () => saveNewPersonalResource({ body: "写一封周报", title: "", description: "", kind: "prompt" }, () => undefined),
      "已保存并同步到 Personal Space。",
      "已保存到本机同步队列，网络恢复后会自动上传。",
    ],
    [
      "a template copied",
      () => {
        state.templates = [TEMPLATE];
        return useTemplateResource(TEMPLATE.id);
      },
      "模板已复制并同步到 Personal Space；现在可以填写变量或修改内容。",
      "模板已保存到本机，网络恢复后会自动同步。",
    ],
  ] as const;

  it.each(saves)("%s: queued while the service refuses the batch, synced once its record is gone", async (_, save, synced, queued) => {
    failMutations(1);
    await save();
    expect(state.notice).toMatchObject({ text: queued, type: "info" });
    expect(await outboxRecords()).toHaveLength(1);

    failMutations(0);
    await save();
    expect(state.notice).toMatchObject({ text: synced, type: "success" });
    // The first save's change went with the second pass.
    expect(await outboxRecords()).toEqual([]);
  });
});

describe("a change the service refuses for good", () => {
  it("is marked failed once, not sent again, and leaves the pass synced; the item's next change sends it afresh", async () => {
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId, title: "变量太多", variables: TOO_MANY_VARIABLES });
    await storeAndQueueChange(item, 0);
    await syncAll();
    const [refused] = await outboxRecords();
    expect(refused).toMatchObject({ status: "failed", lastError: "VALIDATION_FAILED", attempts: 1 });
    expect(state.syncState).toBe("synced");
    expect(state.queuedChanges.map((record) => record.id)).toEqual([refused!.id]);

    const sent = mutationRequests();
    await syncAll();
    expect(mutationRequests()).toBe(sent);
    expect(await outboxRecords()).toEqual([{ ...refused }]);

    await enqueueDesktopMutation({ ...item, variables: TOO_MANY_VARIABLES.slice(0, 3) }, 0);
    await syncAll();
    expect(await outboxRecords()).toEqual([]);
    expect(await client.remote("GET", `/playbooks/${item.id}`)).toMatchObject({ title: "变量太多", version: 1 });
  });

  it("a server error still leaves the record to be sent again", async () => {
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId });
    await storeAndQueueChange(item, 0);
    failMutations(1);
    await syncAll();
    expect(state.syncState).toBe("offline");
    failMutations(0);
    await syncAll();
    expect(await outboxRecords()).toEqual([]);
  });

  it("is sent once more when the user retries, and marked failed again when refused again", async () => {
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId, variables: TOO_MANY_VARIABLES });
    await storeAndQueueChange(item, 0);
    await syncAll();
    const sent = mutationRequests();
    await retryQueuedChanges();
    expect(mutationRequests()).toBe(sent + 1);
    expect(await outboxRecords()).toMatchObject([{ status: "failed", lastError: "VALIDATION_FAILED", attempts: 2 }]);
    expect(state.syncState).toBe("synced");
  });
});

describe("discarding a change", () => {
  it("removes an item that never reached the service from the cache, the list and the queue, after confirmation", async () => {
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId, variables: TOO_MANY_VARIABLES });
    await storeAndQueueChange(item, 0);
    await syncAll();
    const [record] = state.queuedChanges;

    confirm.mockReturnValueOnce(false);
    await discardQueuedChange(record!.id);
    expect(confirm).toHaveBeenCalledWith(expect.stringContaining("周报"));
    expect(await outboxRecords()).toHaveLength(1);

    await discardQueuedChange(record!.id);
    expect(await outboxRecords()).toEqual([]);
    expect(state.queuedChanges).toEqual([]);
    expect((await cachedItems()).map((cached) => cached.id)).not.toContain(item.id);
    expect(state.resources.map((shown) => shown.id)).not.toContain(item.id);
  });

  it("puts the service's version of a synced item back in place of the local edit", async () => {
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId, title: "原稿" });
    await storeAndQueueChange(item, 0);
    await syncAll();
    const edited = { ...item, title: "本机改稿", version: 1, variables: TOO_MANY_VARIABLES };
    await storeAndQueueChange(edited, 1);
    await syncAll();
    expect(state.queuedChanges).toHaveLength(1);

    await discardQueuedChange(state.queuedChanges[0]!.id);
    expect(await outboxRecords()).toEqual([]);
    const service = await client.remote("GET", `/playbooks/${item.id}`);
    expect((await cachedItems()).find((cached) => cached.id === item.id)).toEqual(service);
    expect(state.resources.find((shown) => shown.id === item.id)).toMatchObject({ title: "原稿", version: 1 });
  });

  it("removes an item that was never sent even while the service cannot be reached", async () => {
    client.service.server.app.faults.update({ failure_rates: { "/sync": 1, "/playbooks": 1 } });
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId });
    await storeAndQueueChange(item, 0);
    await syncAll().catch(() => undefined);
    expect(state.syncState).toBe("offline");
    expect(state.queuedChanges).toMatchObject([{ entityId: item.id, status: "queued" }]);

    await discardQueuedChange(state.queuedChanges[0]!.id);
    expect(await outboxRecords()).toEqual([]);
    expect((await cachedItems()).map((cached) => cached.id)).not.toContain(item.id);
  });

  it("keeps the change of a synced item while the service cannot be reached, and says so", async () => {
    const item = newPersonalItem({ workspace_id: state.personalWorkspaceId });
    await storeAndQueueChange(item, 0);
    await syncAll();
    await storeAndQueueChange({ ...item, title: "离线改稿", version: 1 }, 1);
    failMutations(1);
    await syncAll();
    client.service.server.app.faults.update({ failure_rates: { "/playbooks": 1 } });

    const [record] = state.queuedChanges;
    await discardQueuedChange(record!.id);
    expect(state.notice).toMatchObject({ text: "暂时无法连接服务端，修改未放弃；请稍后重试。", type: "error" });
    expect(await outboxRecords()).toMatchObject([{ id: record!.id, payload: { title: "离线改稿" } }]);
  });
});
