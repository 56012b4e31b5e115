// Registered accounts for the Teams suites: the client under test, and other
// members who act through the service directly, as their own apps would.
import { markEmailVerified } from "../../../../devserver/src/email-links";
import { apiRequest } from "../../../../client/core/platform/api";
import { DEFAULT_API_BASE_URL } from "../../../../client/core/constants";
import { randomUrlToken } from "../../../../client/core/platform/crypto";
import { invoke } from "../../../../client/core/platform/host";
import type { Resource } from "../../../../client/core/library/resource-record";
import { loadLocalResources } from "../../../../client/core/library/resources";
import { state, type UserRecord } from "../../../../client/core/state";
import { newPersonalItem, startClient, type TestClient } from "./client";
import type { TestService } from "./service";

const PASSWORD = "correct horse battery";
let accounts = 0;

function registration(name: string) {
  accounts += 1;
  return { email: `${name}-${accounts}@example.test`, password: PASSWORD, display_name: name };
}

// The guest session of startClient, bound to a new account and verified.
export async function startRegisteredClient(name = "me"): Promise<TestClient> {
  const client = await startClient();
  const session = await apiRequest("/auth/bind/register", { method: "POST", body: JSON.stringify(registration(name)) }, false);
  state.accessToken = session.access_token as string;
  state.csrfToken = session.csrf_token as string;
  state.device = session.device as Record<string, unknown>;
  markEmailVerified(client.service.server.app, state.user!.id);
  state.user = (await apiRequest("/me")) as UserRecord;
  return client;
}

export interface Member {
  userId: string;
  call(method: string, path: string, body?: unknown): Promise<Record<string, any>>;
}

export async function registeredMember(service: TestService, name: string): Promise<Member> {
  const deviceKey = randomUrlToken(32);
  const guest = await service.call("POST", "/auth/guest", { deviceKey });
  const bound = await service.call("POST", "/auth/bind/register", {
    token: guest.body.access_token as string,
    csrf: guest.body.csrf_token as string,
    deviceKey,
    body: registration(name),
  });
  const session = bound.body as { access_token: string; csrf_token: string; user: { id: string } };
  markEmailVerified(service.server.app, session.user.id);
  return {
    userId: session.user.id,
    async call(method, path, body) {
      const answer = await service.call(method, path, {
        token: session.access_token,
        csrf: session.csrf_token,
        deviceKey,
        body,
      });
      if (answer.status >= 300) throw new Error(`${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
      return answer.body;
    },
  };
}

// `owner` makes a Team and the client under test joins it with `role`.
export async function joinTeamOf(owner: Member, name: string, role: "member" | "admin" = "member"): Promise<string> {
  const team = await owner.call("POST", "/teams", { name });
  const invitation = await owner.call("POST", `/teams/${team.id}/invitations`, { role, max_uses: 1 });
  await apiRequest(`/invitations/${invitation.token}/accept`, { method: "POST" });
  return team.id as string;
}

export async function publishTeamItem(member: Member, teamId: string, title: string, body = `${title} {{主题}}`) {
  return member.call("POST", "/playbooks", {
    title,
    description: "",
    body,
    variables: [{ name: "主题", type: "text", required: false }],
    tags: [],
    workspace_id: teamId,
    kind: "prompt",
  });
}

// Puts items of a Team workspace into the local cache, as an older client
// could have left them, and loads the cache into memory.
export async function cacheWorkspaceItems(workspaceId: string, titles: string[]): Promise<void> {
  const items = titles.map((title) => newPersonalItem({ workspace_id: workspaceId, title, source: undefined }));
  await invoke("local_db_replace_workspace", { workspaceId, itemsJson: JSON.stringify(items), cursor: 0, snapshotToken: "" });
  await loadLocalResources();
}

export async function cachedWorkspaceIds(): Promise<string[]> {
  const items = JSON.parse((await invoke("local_db_list_playbooks")) as string) as Resource[];
  return items.map((item) => item.workspace_id ?? "");
}

// Lets a test answer, change or hold the client's requests: `handle` gets the
// path below the service origin and the way on to the service.
export function interceptRequests(
  handle: (path: string, forward: () => Promise<Response>) => Promise<Response>,
): () => void {
  const previous = globalThis.fetch;
  globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    const path = url.startsWith(DEFAULT_API_BASE_URL) ? url.slice(DEFAULT_API_BASE_URL.length) : url;
    return handle(path, () => previous(input, init));
  };
  return () => {
    globalThis.fetch = previous;
  };
}

export function requestsTo(client: TestClient, method: string, path: string) {
  return client.service.requests.filter((request) => request.method === method && request.path === `/api/v1${path}`);
}
