import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { closeEventChannel, connectEvents, eventChannelURL } from "../../client/core/sync/events";
import { signOut } from "../../client/core/session/sign-out";
import { state } from "../../client/core/state";
import { syncAll } from "../../client/core/sync/sync";
import { handleWorkspaceRevoked } from "../../client/core/teams/access";
import { loadTeamWorkspace } from "../../client/core/teams/workspace";
import { resetState } from "./support/state";

vi.mock("../../client/core/sync/sync", () => ({ syncAll: vi.fn(), cancelSyncRetry: vi.fn(), releaseSyncPasses: vi.fn() }));
vi.mock("../../client/core/session/sign-out", () => ({ signOut: vi.fn() }));
vi.mock("../../client/core/teams/access", () => ({ handleWorkspaceRevoked: vi.fn() }));
vi.mock("../../client/core/teams/workspace", () => ({ loadTeamWorkspace: vi.fn() }));

// The service's end of each connection the client opens.
class FakeSocket {
  static opened: FakeSocket[] = [];
  static refuse = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  closed = false;

  constructor(readonly url: string) {
    if (FakeSocket.refuse) throw new Error("Refused to connect: content security policy");
    FakeSocket.opened.push(this);
  }

  close(): void {
    this.closed = true;
  }
}

function signIn(): void {
  state.user = { id: "user-1" };
  state.accessToken = "token/1";
  state.deviceKey = "device-key-1";
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("WebSocket", FakeSocket);
  FakeSocket.opened = [];
  FakeSocket.refuse = false;
  resetState();
  vi.mocked(syncAll).mockRejectedValue(new Error("服务端暂时不可用"));
});

afterEach(() => {
  closeEventChannel();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe("opening the channel", () => {
  it("puts the channel under the API path with ws or wss and the token and device key in the query", () => {
    expect(eventChannelURL("https://lumeno.example/api/v1", "a+b/c", "key-1")).toBe(
      "wss://lumeno.example/api/v1/events?access_token=a%2Bb%2Fc&device_key=key-1",
    );
    expect(eventChannelURL("http://127.0.0.1:8080/api/v1", "t", "k")).toBe(
      "ws://127.0.0.1:8080/api/v1/events?access_token=t&device_key=k",
    );
  });

  it("opens one channel at most, and none without a user and a token", () => {
    connectEvents();
    state.user = { id: "user-1" };
    connectEvents();
    expect(FakeSocket.opened).toHaveLength(0);

    signIn();
    connectEvents();
    connectEvents();
    expect(FakeSocket.opened.map((socket) => socket.url)).toEqual([
      "ws://127.0.0.1:8080/api/v1/events?access_token=token%2F1&device_key=device-key-1",
    ]);
  });

  it("retries every 4000 ms while the channel cannot be opened, with a console warning only", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    signIn();
    FakeSocket.refuse = true;
    connectEvents();
    expect(warn).toHaveBeenCalledWith("desktop event channel unavailable");
    FakeSocket.refuse = false;
    vi.advanceTimersByTime(3999);
    expect(FakeSocket.opened).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(FakeSocket.opened).toHaveLength(1);
    expect(state.notice).toBeNull();
    expect(state.syncState).toBe("signed_out");
  });
});

describe("a dropped channel", () => {
  it("is reopened 4000 ms after it closed, once for two closes; a late close of an old one changes nothing", () => {
    signIn();
    connectEvents();
    const [first] = FakeSocket.opened;
    first!.onerror!();
    first!.onclose!();
    first!.onclose!();
    vi.advanceTimersByTime(3999);
    expect(FakeSocket.opened).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(FakeSocket.opened).toHaveLength(2);

    first!.onclose!();
    vi.advanceTimersByTime(8000);
    expect(FakeSocket.opened).toHaveLength(2);
    expect(FakeSocket.opened[1]!.closed).toBe(false);
  });

  it("is not reopened once nobody is signed in, and an old connection can start nothing", () => {
    signIn();
    connectEvents();
    const [socket] = FakeSocket.opened;
    const { onmessage, onclose } = socket!;
    closeEventChannel();
    expect(socket!.closed).toBe(true);
    state.user = null;
    state.accessToken = "";
    onclose!();
    onmessage!({ data: JSON.stringify({ type: "sync" }) });
    vi.advanceTimersByTime(10_000);
    expect(FakeSocket.opened).toHaveLength(1);

    signIn();
    connectEvents();
    expect(FakeSocket.opened).toHaveLength(2);
  });
});

describe("events", () => {
  const reactions = { handleWorkspaceRevoked, loadTeamWorkspace, syncAll, signOut };

  it.each([
    ["workspace_revoked", { type: "workspace_revoked", workspace_id: "team-1" }, "handleWorkspaceRevoked", ["team-1"]],
    ["sync of the open Team", { type: "sync", workspace_id: "team-open" }, "loadTeamWorkspace", ["team-open"]],
    ["sync of a Team that is not open", { type: "sync", workspace_id: "team-1" }, "syncAll", []],
    ["sync without a workspace", { type: "sync" }, "syncAll", []],
    ["auth_revoked", { type: "auth_revoked" }, "signOut", [false]],
    ["an unknown type", { type: "hello", workspace_id: "team-1" }, null, []],
    ["workspace_revoked without a workspace", { type: "workspace_revoked" }, null, []],
    ["a text that is not JSON", "{sync", null, []],
  ] as const)("reacts to %s, and only so (a failing reaction is ignored)", async (_case, message, expected, args) => {
    signIn();
    state.activeTeamId = "team-open";
    connectEvents();
    FakeSocket.opened[0]!.onmessage!({ data: typeof message === "string" ? message : JSON.stringify(message) });
    await vi.advanceTimersByTimeAsync(0);

    const called = Object.entries(reactions)
      .filter(([, reaction]) => vi.mocked(reaction).mock.calls.length > 0)
      .map(([name]) => name);
    expect(called).toEqual(expected ? [expected] : []);
    if (expected) expect(vi.mocked(reactions[expected]).mock.calls).toEqual([args]);
  });
});
