import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";

import { sha256Hex } from "../../client/core/platform/crypto";
import { compactJson, mutationPayload, type OutboxRecord } from "../../client/core/sync/outbox";
import { batchIdempotencyKey, outboxOperation } from "../../client/core/sync/outbox-drain";

const HASH = "a".repeat(64);

function record(fields: Partial<Record<keyof OutboxRecord, unknown>> = {}): OutboxRecord {
  return {
    id: "op-1",
    operationId: "op-1",
    workspaceId: "ws",
    entity: "playbook",
    entityId: "item-1",
    payload: { title: "t" },
    baseVersion: 0,
    requestHash: HASH,
    status: "queued",
    attempts: 0,
    lastError: "",
    createdAt: "2026-01-01T00:00:00Z",
    ...fields,
  } as OutboxRecord;
}

interface HashVector {
  name: string;
  payload: Record<string, unknown>;
  compact: string;
  hash: string;
}

// Shared with the host's tests: both sides must produce these texts and hashes.
const { vectors } = JSON.parse(
  readFileSync(resolve("tests/vectors/request_hash.json"), "utf8"),
) as { vectors: HashVector[] };

const MUTATION_ORDER = ["workspace_id", "kind", "title", "description", "body", "variables", "tags"];

describe("compact serialisation and request hash, as the host computes them", () => {
  it.each(vectors.map((vector) => [vector.name, vector] as const))("%s", async (_name, vector) => {
    expect(compactJson(vector.payload)).toBe(vector.compact);
    expect(await sha256Hex(vector.compact)).toBe(vector.hash);
    if (Object.keys(vector.payload).join() === MUTATION_ORDER.join()) {
      const item = { id: "item", ...vector.payload } as never;
      expect(compactJson(mutationPayload(item))).toBe(vector.compact);
    }
  });
});

describe("mutation payload", () => {
  it("has exactly the seven keys in order, with empty defaults", () => {
    const payload = mutationPayload({ id: "i", workspace_id: "ws", kind: "other", title: "标题", body: "正文", sample: true });
    expect(compactJson(payload)).toBe(
      '{"workspace_id":"ws","kind":"prompt","title":"标题","description":"","body":"正文","variables":[],"tags":[]}',
    );
  });

  it("keeps nested members in the order they arrived", () => {
    const payload = mutationPayload({
      id: "i",
      workspace_id: "ws",
      kind: "content_skill",
      title: "t",
      description: "d",
      body: "b",
      variables: [{ required: false, type: "text", name: "x" } as never],
      tags: ["a"],
    });
    expect(compactJson(payload)).toContain('"variables":[{"required":false,"type":"text","name":"x"}]');
  });
});

describe("outbox records before sending", () => {
  it("turns a complete record into an operation, taking the record id when there is no operation id", () => {
    expect(outboxOperation(record({ operationId: undefined, requestHash: HASH.toUpperCase() }))).toEqual({
      id: "op-1",
      operation_id: "op-1",
      type: "upsert",
      entity: "playbook",
      workspace_id: "ws",
      entity_id: "item-1",
      base_version: 0,
      request_hash: HASH.toUpperCase(),
      payload: { title: "t" },
    });
  });

  it.each([
    ["an empty operation id", { operationId: "" }],
    ["an operation id of 129 characters", { operationId: "x".repeat(129) }],
    ["no workspace", { workspaceId: "" }],
    ["another entity", { entity: "Playbook" }],
    ["no item id", { entityId: "" }],
    ["a negative base version", { baseVersion: -1 }],
    ["a fractional base version", { baseVersion: 1.5 }],
    ["a hash of 63 digits", { requestHash: HASH.slice(1) }],
    ["a hash with a non-hexadecimal digit", { requestHash: `g${HASH.slice(1)}` }],
    ["a payload that is not a record", { payload: null }],
    ["a list as payload", { payload: [] }],
  ])("refuses a record with %s", (_case, fields) => {
    expect(outboxOperation(record(fields))).toBeNull();
  });

  it("keys a batch by its operation ids and hashes, in batch order, the same every time", async () => {
    const operations = [outboxOperation(record())!, outboxOperation(record({ id: "op-2", operationId: "op-2" }))!];
    const expected = `sync-${await sha256Hex(
      `[{"operation_id":"op-1","request_hash":"${HASH}"},{"operation_id":"op-2","request_hash":"${HASH}"}]`,
    )}`;
    expect(await batchIdempotencyKey(operations)).toBe(expected);
    expect(await batchIdempotencyKey([...operations])).toBe(expected);
    expect(await batchIdempotencyKey([...operations].reverse())).not.toBe(expected);
  });
});
