// A signed-in client on the real service and the real host store, with the
// helpers the sync and library suites share.
import { randomID } from "../../../../client/core/platform/crypto";
import { invoke } from "../../../../client/core/platform/host";
import { readOutbox, type OutboxRecord } from "../../../../client/core/sync/outbox";
import { setRenderer } from "../../../../client/core/render";
import type { Resource } from "../../../../client/core/library/resource-record";
import { personalWorkspaceKey } from "../../../../client/core/library/resource-selection";
import { state } from "../../../../client/core/state";
import { startHost, type TestHost } from "./host";
import { startService, type TestService } from "./service";
import { resetState } from "../../support/state";
import { signInAsGuest } from "./session";

export interface TestClient {
  host: TestHost;
  service: TestService;
  session: { accessToken: string; csrfToken: string; deviceKey: string };
  // Calls the service as another client of the same account would.
  remote(method: string, path: string, body?: unknown): Promise<Record<string, unknown>>;
  stop(): Promise<void>;
}

export async function startClient(): Promise<TestClient> {
  resetState();
  setRenderer(() => undefined);
  const host = await startHost();
  const service = await startService();
  const session = await signInAsGuest();
  await invoke("local_db_set_account", { accountId: state.user!.id });
  return {
    host,
    service,
    session,
    async remote(method, path, body) {
      const answer = await service.call(method, path, {
        token: state.accessToken,
        csrf: state.csrfToken,
        deviceKey: state.deviceKey,
        body,
      });
      if (answer.status >= 300) throw new Error(`${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
      return answer.body;
    },
    async stop() {
      await service.stop();
      await host.stop();
    },
  };
}

export function newPersonalItem(fields: Partial<Resource> = {}): Resource {
  const now = new Date().toISOString();
  return {
    id: randomID(),
    workspace_id: personalWorkspaceKey(),
    kind: "prompt",
    title: "周报",
    description: "",
    body: "本周完成了 {{事项}}",
    tags: [],
    variables: [{ name: "事项", type: "text", required: false }],
    source: "personal",
    version: 0,
    etag: "",
    created_at: now,
    updated_at: now,
    ...fields,
  };
}

export async function cachedItems(): Promise<Resource[]> {
  return JSON.parse((await invoke("local_db_list_playbooks")) as string) as Resource[];
}

export async function outboxRecords(): Promise<OutboxRecord[]> {
  return readOutbox();
}
