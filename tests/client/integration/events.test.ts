// The live event channel against the real service: what its events make the
// client do, and how a dropped channel comes back.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WebSocket as NodeWebSocket } from "ws";

import { closeEventChannel, connectEvents } from "../../../client/core/sync/events";
import { startDesktopGuest } from "../../../client/core/session/guest";
import { invoke } from "../../../client/core/platform/host";
import { setRenderer } from "../../../client/core/render";
import { loadLocalResources } from "../../../client/core/library/resources";
import { state, type UserRecord } from "../../../client/core/state";
import { setSyncPassHooks, syncAll } from "../../../client/core/sync/sync";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { resetState } from "../support/state";
import { callAs, registeredAccount, type RemoteSession } from "./support/accounts";
import { newPersonalItem } from "./support/client";
import { startHost, type TestHost } from "./support/host";
import { startService, type TestService } from "./support/service";

let service: TestService;
let host: TestHost;

beforeEach(async () => {
  resetState();
  localStorage.clear();
  useChineseSystemLanguage();
  setRenderer(() => undefined);
  setSyncPassHooks({ openEventChannel: connectEvents });
  host = await startHost();
  service = await startService();
});

afterEach(async () => {
  vi.useRealTimers();
  closeEventChannel();
  setSyncPassHooks({ openEventChannel: () => undefined });
  await service.stop();
  await host.stop();
});

async function channelOpen(count = 1): Promise<NodeWebSocket> {
  await vi.waitFor(() => {
    expect(service.sockets).toHaveLength(count);
    expect(service.sockets[count - 1]!.readyState).toBe(NodeWebSocket.OPEN);
  });
  return service.sockets[count - 1]!;
}

function requests(path: string) {
  return service.requests.filter((request) => request.path.split("?")[0] === `/api/v1${path}`);
}

describe("live events", () => {
  it("opens after the sync pass with the token in the query, and a sync event runs a pass", async () => {
    await startDesktopGuest();
    const socket = await channelOpen();
    const address = new URL(socket.url);
    expect(address.protocol).toBe("ws:");
    expect(address.pathname).toBe("/api/v1/events");
    expect(address.searchParams.get("access_token")).toBe(state.accessToken);

    // Another session of the same guest changes the library; the service
    // tells this one.
    const other = await service.call("POST", "/auth/guest", { deviceKey: state.deviceKey });
    const item = newPersonalItem({ title: "别处写的" });
    const created = await service.call("POST", "/playbooks", {
      token: other.body.access_token as string,
      csrf: other.body.csrf_token as string,
      deviceKey: state.deviceKey,
      body: { ...item, workspace_id: state.personalWorkspaceId },
    });
    expect(created.status).toBe(201);
    await vi.waitFor(() => expect(state.resources.map((resource) => resource.title)).toContain("别处写的"));
    expect(state.syncState).toBe("synced");
  });

  it("signs out on auth_revoked without calling the service, and does not come back", async () => {
    await startDesktopGuest();
    await channelOpen();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await service.dev("POST", "/sessions/revoke", { access_token: state.accessToken });

    await vi.waitFor(() => expect(state.view).toBe("auth"));
    expect(state).toMatchObject({ user: null, accessToken: "", syncState: "signed_out" });
    expect(host.credentials.has("active")).toBe(false);
    expect(requests("/auth/logout")).toEqual([]);
    vi.advanceTimersByTime(10_000);
    expect(service.sockets).toHaveLength(1);
  });

  it("reconnects a dropped channel after 4 s, with one new connection", async () => {
    await startDesktopGuest();
    const first = await channelOpen();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Not vi.waitFor: under fake timers it moves the clock itself.
    const closed = new Promise((resolve) => first.once("close", resolve));
    service.server.app.hub.dropAll();
    await closed;

    vi.advanceTimersByTime(3999);
    expect(service.sockets).toHaveLength(1);
    vi.advanceTimersByTime(1);
    vi.useRealTimers();
    await channelOpen(2);
    expect(state.syncState).toBe("synced");
    expect(state.notice?.type).not.toBe("warning");
  });

  it("removes a Team's workspace from this device when the service revokes it", async () => {
    const owner = await registeredAccount(service);
    const member: RemoteSession = await registeredAccount(service);
    const team = await callAs(service, owner, "POST", "/teams", { name: "演示团队" });
    const invitation = await callAs(service, owner, "POST", `/teams/${team.id as string}/invitations`, { role: "member", max_uses: 1 });
    const joined = await callAs(service, member, "POST", `/invitations/${invitation.token as string}/accept`, {});
    const workspaceId = joined.workspace_id as string;

    // The member's session, as a sign-in leaves it, with a Team item cached.
    Object.assign(state, { deviceKey: member.deviceKey, accessToken: member.token, csrfToken: member.csrf });
    state.user = (await callAs(service, member, "GET", "/me")) as UserRecord;
    await invoke("local_db_set_account", { accountId: member.userId });
    await syncAll();
    expect(state.teams.map((listed) => listed.id)).toEqual([workspaceId]);
    await invoke("local_db_upsert_playbook", {
      playbookJson: JSON.stringify(newPersonalItem({ id: "team-item", workspace_id: workspaceId, title: "团队内容" })),
    });
    await loadLocalResources();
    await channelOpen();

    await callAs(service, owner, "DELETE", `/teams/${workspaceId}/members/${member.userId}`);
    await vi.waitFor(() => expect(state.teams).toEqual([]));
    expect(state.resources.map((resource) => resource.id)).not.toContain("team-item");
    expect(JSON.parse((await invoke("local_db_list_playbooks")) as string)).toEqual([]);
    expect(state.notice).toMatchObject({ text: "你已被移出一个 Team，该团队内容已从此设备移除。", type: "warning" });
  });
});
