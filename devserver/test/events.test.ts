import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  deletion,
  favoriting,
  mutation,
  openEvents,
  registeredClient,
  sendMutations,
  startGuest,
  startService,
  type TestService,
} from "./support.js";

const DAY = 24 * 3600_000;

// Sends a marker to every socket of the user; a socket whose next message is
// the marker was told nothing before it.
async function marker(service: TestService, userId: string) {
  await service.dev("POST", "/events", { type: "sync", workspace_id: "marker", user_id: userId });
  return { type: "sync", workspace_id: "marker" };
}

describe("the live event channel", () => {
  it("refuses a socket without a valid token or from a foreign page origin", async () => {
    const service = await startService();
    const client = await startGuest(service);
    await expect(openEvents(service, { token: "not-a-token", deviceKey: client.deviceKey })).rejects.toThrow("401");
    await expect(openEvents(service, client, { Origin: "https://evil.example" })).rejects.toThrow("403");
    await openEvents(service, client, { Origin: "lumeno://app" });
  });

  it("announces a change to the account's other sessions only", async () => {
    const service = await startService();
    const writer = await startGuest(service);
    const sameAccount = await startGuest(service, writer.deviceKey);
    const stranger = await startGuest(service);
    const [writerSocket, sameAccountSocket, strangerSocket] = await Promise.all(
      [writer, sameAccount, stranger].map((client) => openEvents(service, client)),
    );
    const workspaceId = await writer.personalWorkspaceId();
    await sendMutations(writer, [mutation(workspaceId, randomUUID())]);
    expect(await sameAccountSocket!.next()).toEqual({ type: "sync", workspace_id: workspaceId });
    const writerMarker = await marker(service, writer.userId);
    expect(await writerSocket!.next()).toEqual(writerMarker);
    const strangerMarker = await marker(service, stranger.userId);
    expect(await strangerSocket!.next()).toEqual(strangerMarker);
  });

  it("announces a favourite and a delete from the batch like any other change", async () => {
    const service = await startService();
    const writer = await startGuest(service);
    const socket = await openEvents(service, await startGuest(service, writer.deviceKey));
    const workspaceId = await writer.personalWorkspaceId();
    const itemId = randomUUID();
    await sendMutations(writer, [mutation(workspaceId, itemId)]);
    expect(await socket.next()).toEqual({ type: "sync", workspace_id: workspaceId });
    for (const op of [favoriting(workspaceId, itemId, true), deletion(workspaceId, itemId, 1)]) {
      await sendMutations(writer, [op]);
      expect(await socket.next()).toEqual({ type: "sync", workspace_id: workspaceId });
    }
  });

  it("tells the remaining members to sync when someone is removed", async () => {
    const service = await startService();
    const [owner, stays, leaves] = [
      await registeredClient(service),
      await registeredClient(service),
      await registeredClient(service),
    ];
    const team = await owner.ok("POST", "/teams", { name: "Team" });
    for (const client of [stays, leaves]) {
      const invitation = await owner.ok("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
      await client.ok("POST", `/invitations/${invitation.token}/accept`);
    }
    const socket = await openEvents(service, stays);
    await owner.ok("DELETE", `/teams/${team.id}/members/${leaves.userId}`);
    expect(await socket.next()).toEqual({ type: "sync", workspace_id: team.id });
  });

  it("sends workspace_revoked to the member who was removed and to every member when the Team is deleted", async () => {
    const service = await startService();
    const owner = await registeredClient(service);
    const member = await registeredClient(service);
    const [kept, removed] = [
      await owner.ok("POST", "/teams", { name: "Kept" }),
      await owner.ok("POST", "/teams", { name: "Gone" }),
    ];
    for (const team of [kept, removed]) {
      const invitation = await owner.ok("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
      await member.ok("POST", `/invitations/${invitation.token}/accept`);
    }
    const socket = await openEvents(service, member);
    await owner.ok("DELETE", `/teams/${kept.id}/members/${member.userId}`);
    expect(await socket.next()).toEqual({ type: "workspace_revoked", workspace_id: kept.id });

    await owner.ok("DELETE", `/teams/${removed.id}`);
    expect(await socket.next()).toEqual({ type: "sync", workspace_id: removed.id });
    for (const days of [29, 1]) {
      service.clock.advance(days * DAY);
      owner.session = await owner.ok("POST", "/auth/refresh");
    }
    await owner.ok("GET", "/teams");
    expect(await socket.next()).toEqual({ type: "workspace_revoked", workspace_id: removed.id });
  });

  it("closes a rotated token's socket quietly, and a revoked session's socket after auth_revoked", async () => {
    const service = await startService();
    const client = await registeredClient(service);
    const before = await openEvents(service, client);
    client.session = await client.ok("POST", "/auth/refresh");
    expect(await before.closed).toBe(4001);
    expect(before.received).toEqual([]);

    const after = await openEvents(service, client);
    await service.dev("POST", "/sessions/revoke", { access_token: client.token });
    expect(await after.next()).toEqual({ type: "auth_revoked" });
    expect(await after.closed).toBe(4001);
  });

  it("drops sockets while the fault is on and keeps them once it is off", async () => {
    const service = await startService();
    const client = await startGuest(service);
    const open = await openEvents(service, client);
    await service.dev("PUT", "/faults", { drop_sockets: true });
    expect(await open.closed).toBe(1006);
    const refused = await openEvents(service, client);
    expect(await refused.closed).toBe(1006);
    await service.dev("PUT", "/faults", { drop_sockets: false });
    const kept = await openEvents(service, client);
    const sent = await marker(service, client.userId);
    expect(await kept.next()).toEqual(sent);
  });
});
