// The local store's commands in lumeno-host-cli.exe under Wine, on a real
// SQLite file in Wine's Local AppData: every command once, its answer as the
// Linux host gives it, and the data still there for the next process.
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";

import { dataDirectory, removeDataDirectory, WineHostCli } from "./support/wine-host-cli";

let cli: WineHostCli;

beforeEach(async () => {
  await removeDataDirectory();
  cli = new WineHostCli();
});

afterEach(async () => {
  await cli.stop();
});

const user = { id: "user-1", email: "xiaolin@example.com", display_name: "小林", account_state: "registered", created_at: "2026-12-01T00:00:00Z" };
const item = (id: string, workspaceId: string, updatedAt: string) => ({ id, workspace_id: workspaceId, version: 1, updated_at: updatedAt });

it("answers every local store command on a real file in Local AppData, which the next process reads", async () => {
  // A new account empties the cache first: the answer says it did.
  expect(await cli.ok("local_db_set_account", { accountId: "user-1" })).toBe(true);
  expect(await cli.ok("local_db_set_user", { userJson: JSON.stringify(user) })).toBeNull();
  expect(JSON.parse(String(await cli.ok("local_db_get_user")))).toMatchObject(user);

  expect(await cli.ok("local_db_list_playbooks")).toBe("[]");
  expect(await cli.ok("local_db_upsert_playbook", { playbookJson: JSON.stringify(item("p1", "personal", "u1")) })).toBeNull();
  expect(
    await cli.ok("local_db_replace_workspace", {
      workspaceId: "team",
      itemsJson: JSON.stringify([item("t1", "team", "u2"), item("t2", "team", "u0")]),
      cursor: 5,
      snapshotToken: "s5",
    }),
  ).toEqual({ skipped: [] });
  expect(await cli.ok("local_db_delete_playbook", { workspaceId: "team", entityId: "t2" })).toBeNull();
  expect(await cli.ok("local_db_get_cursor", { workspaceId: "team" })).toBe(5);
  expect(await cli.ok("local_db_set_cursor", { workspaceId: "personal", cursor: 0, snapshotToken: "" })).toBeNull();

  const payload = JSON.stringify({ workspace_id: "personal", title: "周报" });
  const change = { id: "op-1", workspaceId: "personal", entity: "playbook", entityId: "p1", payloadJson: payload, baseVersion: 1, createdAt: "c1" };
  expect(await cli.ok("local_db_enqueue_mutation", { ...change, requestHash: sha256(payload) })).toBeNull();
  expect(await cli.ok("local_db_update_outbox", { id: "op-1", status: "failed", attempts: 2, lastError: "E_NET" })).toBeNull();
  // The rebound payload is hashed again by the host (CNG on Windows): the
  // same digest as the client's.
  expect(await cli.ok("local_db_rebind_workspace", { fromWorkspaceId: "personal", toWorkspaceId: "ws-1" })).toBeNull();
  const rebound = JSON.stringify({ workspace_id: "ws-1", title: "周报" });
  const [queued] = JSON.parse(String(await cli.ok("local_db_list_outbox"))) as Array<Record<string, unknown>>;
  expect(queued).toMatchObject({ id: "op-1", workspaceId: "ws-1", status: "failed", attempts: 2, lastError: "E_NET", payload: JSON.parse(rebound), requestHash: sha256(rebound) });

  expect(await cli.ok("local_db_remember_values", { playbookId: "p1", valuesJson: JSON.stringify({ 对象: "客户" }) })).toBeNull();
  expect(JSON.parse(String(await cli.ok("local_db_list_remembered_values")))).toEqual({ p1: { 对象: "客户" } });
  await cli.stop();

  expect(existsSync(join(dataDirectory(), "lumeno.sqlite3"))).toBe(true);
  cli = new WineHostCli();
  expect(await cli.ok("local_db_set_account", { accountId: "user-1" })).toBe(false);
  expect(JSON.parse(String(await cli.ok("local_db_list_playbooks")))).toEqual([item("t1", "team", "u2"), item("p1", "ws-1", "u1")]);
  expect(await cli.ok("local_db_get_cursor", { workspaceId: "ws-1" })).toBe(0);
  expect(await cli.ok("local_db_forget_values", { playbookId: "p1" })).toBeNull();
  expect(await cli.ok("local_db_list_remembered_values")).toBe("{}");
  expect(await cli.ok("local_db_remove_outbox", { id: "op-1" })).toBeNull();
  expect(await cli.ok("local_db_list_outbox")).toBe("[]");
  expect(await cli.ok("local_db_clear_account")).toBeNull();
});

it("refuses bad arguments with the same texts as on Linux", async () => {
  const cases: Array<[string, Record<string, unknown>, string]> = [
    ["local_db_set_cursor", { workspaceId: "w", cursor: 1.5, snapshotToken: "" }, "invalid argument `cursor` for command local_db_set_cursor: "],
    ["local_db_replace_workspace", { workspaceId: "w", itemsJson: "[]", cursor: -1, snapshotToken: "" }, "workspace snapshot metadata is invalid"],
    ["local_db_upsert_playbook", { playbookJson: JSON.stringify({ id: "p" }) }, "playbook field workspace_id is required"],
    ["local_db_rebind_workspace", { fromWorkspaceId: "personal", toWorkspaceId: " " }, "workspace ids are required"],
  ];
  for (const [command, args, expected] of cases) {
    const text = await cli.error(command, args);
    if (expected.endsWith(" ")) expect(text.startsWith(expected)).toBe(true);
    else expect(text).toBe(expected);
  }
});

function sha256(text: string): string {
  return createHash("sha256").update(text, "utf8").digest("hex");
}
