// Sign-out against the real service and host: it waits for a running sync,
// ends the session everywhere it lives and leaves the account's local queue
// for the account's next sign-in.
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { closeEventChannel, connectEvents } from "../../../client/core/events";
import { startDesktopGuest } from "../../../client/core/guest";
import { enqueueDesktopMutation } from "../../../client/core/outbox";
import { setRenderer } from "../../../client/core/render";
import { saveLocalResource } from "../../../client/core/resources";
import { signOut } from "../../../client/core/sign-out";
import { state } from "../../../client/core/state";
import { setSyncPassHooks, syncAll } from "../../../client/core/sync";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { resetState } from "../support/state";
import { newPersonalItem, outboxRecords } from "./support/client";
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
  closeEventChannel();
  setSyncPassHooks({ openEventChannel: () => undefined });
  await service.stop();
  await host.stop();
});

function requestIndex(path: string): number {
  return service.requests.findIndex((request) => request.path === `/api/v1${path}`);
}

describe("sign-out", () => {
  it("waits for the running sync, cancels an armed insertion, ends the session and clears memory; the queue stays", async () => {
    await startDesktopGuest();
    const guestId = state.user!.id;
    const item = newPersonalItem({ title: "离线时写的" });
    await saveLocalResource(item);
    await enqueueDesktopMutation(item, 0);
    await service.dev("PUT", "/faults", { failure_rates: { "/sync/mutations": 1 } });

    const commands: string[] = [];
    const bridge = window.lumenoHost!;
    window.lumenoHost = { ...bridge, invoke: (command, args) => (commands.push(command), bridge.invoke(command, args)) };
    Object.assign(state, {
      insertArmed: true,
      pendingInsertResource: { id: item.id, team: false },
      detailEntry: { view: "home" },
      homeQuickUseCollapsed: true,
      teams: [{ id: "team-1", name: "团队" }],
      activeTeamId: "team-1",
    });
    state.createDraft = { ...state.createDraft, body: "写到一半" };

    const pass = syncAll().catch(() => undefined);
    await signOut();
    await pass;

    expect(commands).toContain("desktop_cancel_insert");
    expect(requestIndex("/sync/mutations")).toBeGreaterThan(-1);
    expect(requestIndex("/auth/logout")).toBeGreaterThan(requestIndex("/sync/mutations"));
    expect(service.sockets[0]!.readyState).toBeGreaterThanOrEqual(2);
    expect(host.credentials.has("active")).toBe(false);
    expect(state).toMatchObject({
      user: null,
      device: null,
      accessToken: "",
      csrfToken: "",
      resources: [],
      personalWorkspaceId: "",
      teams: [],
      activeTeamId: "",
      insertArmed: false,
      pendingInsertResource: null,
      detailEntry: null,
      homeQuickUseCollapsed: false,
      createDraft: { body: "", kind: "prompt" },
      syncState: "signed_out",
      view: "auth",
    });
    expect((await outboxRecords()).map((record) => record.entityId)).toEqual([item.id]);

    // The same account signs in again and its queued change goes out.
    await service.dev("PUT", "/faults", { failure_rates: {} });
    await startDesktopGuest();
    expect(state.user!.id).toBe(guestId);
    expect(await outboxRecords()).toEqual([]);
    expect(state.resources.map((resource) => resource.id)).toContain(item.id);
  });
});
