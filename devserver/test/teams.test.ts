import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { Client, registeredClient, startGuest, startService, type TestService } from "./support.js";

// An owner with a Team, and an admin and a member who joined by invitation.
async function teamWithMembers(service: TestService) {
  const owner = await registeredClient(service, "owner");
  const admin = await registeredClient(service, "admin");
  const member = await registeredClient(service, "member");
  const team = await owner.ok("POST", "/teams", { name: "Writers" });
  for (const client of [admin, member]) {
    const invitation = await owner.ok("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
    expect((await client.ok("POST", `/invitations/${invitation.token}/accept`)).workspace_id).toBe(team.id);
  }
  await owner.ok("PATCH", `/teams/${team.id}/members/${admin.userId}`, { role: "admin" });
  return { owner, admin, member, teamId: team.id as string };
}

describe("roles", () => {
  it("lets owners and admins manage only lower roles", async () => {
    const service = await startService();
    const { owner, admin, member, teamId } = await teamWithMembers(service);
    const cases: [Client, string, string, unknown, number][] = [
      [member, "POST", `/teams/${teamId}/invitations`, { role: "member", max_uses: 1 }, 403],
      [member, "GET", `/teams/${teamId}/invitations`, undefined, 403],
      [admin, "PATCH", `/teams/${teamId}/members/${owner.userId}`, { role: "member" }, 403],
      [admin, "DELETE", `/teams/${teamId}/members/${owner.userId}`, undefined, 403],
      [admin, "POST", `/teams/${teamId}/invitations`, { role: "admin", max_uses: 1 }, 403],
      [admin, "DELETE", `/teams/${teamId}`, undefined, 403],
      [admin, "POST", `/teams/${teamId}/transfer-ownership`, { user_id: admin.userId }, 403],
      [member, "PATCH", `/teams/${teamId}`, { name: "Mine" }, 403],
      [owner, "POST", `/teams/${teamId}/leave`, undefined, 409],
    ];
    for (const [client, method, path, body, status] of cases) {
      const answer = await client.call(method, path, body);
      expect([method, path, answer.status]).toEqual([method, path, status]);
      expect(answer.body.code).toMatch(/^[A-Z_]+$/);
    }
    expect((await admin.call("POST", `/teams/${teamId}/invitations`, { role: "member", max_uses: 1 })).status).toBe(
      201,
    );
    expect((await admin.call("DELETE", `/teams/${teamId}/members/${member.userId}`)).status).toBe(204);
    expect((await member.call("GET", `/teams/${teamId}/members`)).status).toBe(404);
  });

  it("lists Teams with the caller's role, transfers ownership and lets a non-owner leave", async () => {
    const service = await startService();
    const { owner, admin, member, teamId } = await teamWithMembers(service);
    expect((await member.ok("GET", "/teams")).items).toEqual([
      expect.objectContaining({ id: teamId, name: "Writers", role: "member", member_count: 3 }),
    ]);
    expect((await owner.call("POST", `/teams/${teamId}/transfer-ownership`, { user_id: admin.userId })).status).toBe(
      204,
    );
    const roles = (await owner.ok("GET", `/teams/${teamId}/members`)).items.map(
      (m: { user_id: string; role: string }) => [m.user_id, m.role],
    );
    expect(roles).toEqual([
      [admin.userId, "owner"],
      [owner.userId, "admin"],
      [member.userId, "member"],
    ]);
    expect((await member.call("POST", `/teams/${teamId}/leave`)).status).toBe(204);
    expect((await member.ok("GET", "/teams")).items).toEqual([]);
  });

  it("keeps Teams closed to guests and pending accounts", async () => {
    const service = await startService();
    const guest = await startGuest(service);
    expect((await guest.call("GET", "/teams")).body.code).toBe("ACCOUNT_NOT_REGISTERED");
    await guest.ok("POST", "/auth/bind/register", { email: "pending@example.test", password: "correct horse battery" });
    expect((await guest.call("POST", "/teams", { name: "x" })).status).toBe(401);
  });
});

describe("invitations", () => {
  it("never lists the raw token, and a token serves its uses only", async () => {
    const service = await startService();
    const owner = await registeredClient(service);
    const [first, second] = [await registeredClient(service), await registeredClient(service)];
    const team = await owner.ok("POST", "/teams", { name: "Team" });
    const invitation = await owner.ok("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
    expect(invitation.token).toEqual(expect.any(String));
    const listed = (await owner.ok("GET", `/teams/${team.id}/invitations`)).items;
    expect(JSON.stringify(listed)).not.toContain(invitation.token);
    expect(listed[0]).toMatchObject({ id: invitation.id, role: "member", use_count: 0, max_uses: 1 });

    await first.ok("POST", `/invitations/${invitation.token}/accept`);
    expect((await first.call("POST", `/invitations/${invitation.token}/accept`)).status).toBe(200);
    expect((await second.call("POST", `/invitations/${invitation.token}/accept`)).body.code).toBe("INVITATION_USED_UP");
    expect((await second.call("POST", `/invitations/no-such-token/accept`)).body.code).toBe("INVITATION_NOT_FOUND");
  });

  it("refuses revoked and expired invitations", async () => {
    const service = await startService();
    const owner = await registeredClient(service);
    const joiner = await registeredClient(service);
    const team = await owner.ok("POST", "/teams", { name: "Team" });
    const revoked = await owner.ok("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
    expect((await owner.call("DELETE", `/teams/${team.id}/invitations/${revoked.id}`)).status).toBe(204);
    expect((await owner.ok("GET", `/teams/${team.id}/invitations`)).items[0].revoked_at).toEqual(expect.any(String));
    expect((await joiner.call("POST", `/invitations/${revoked.token}/accept`)).body.code).toBe("INVITATION_REVOKED");
    const late = await owner.ok("POST", `/teams/${team.id}/invitations`, { role: "member", max_uses: 1 });
    service.clock.advance(8 * 24 * 3600_000);
    await owner.ok("POST", "/auth/refresh").then((session) => (owner.session = session));
    await joiner.ok("POST", "/auth/refresh").then((session) => (joiner.session = session));
    expect((await joiner.call("POST", `/invitations/${late.token}/accept`)).body.code).toBe("INVITATION_EXPIRED");
  });
});

describe("deletion", () => {
  it("schedules deletion 30 days out, blocks changes meanwhile, restores, and finally removes the Team", async () => {
    const service = await startService();
    const { owner, member, teamId } = await teamWithMembers(service);
    const scheduled = await owner.ok("DELETE", `/teams/${teamId}`);
    expect(Date.parse(scheduled.delete_after) - service.clock.now()).toBe(30 * 24 * 3600_000);
    expect((await owner.ok("GET", "/teams")).items[0].delete_after).toBe(scheduled.delete_after);
    const blocked = await member.call("POST", "/playbooks", { workspace_id: teamId, title: "t", body: "b" });
    expect(blocked.body.code).toBe("TEAM_PENDING_DELETION");
    expect((await owner.call("POST", `/teams/${teamId}/invitations`, { role: "member", max_uses: 1 })).status).toBe(
      409,
    );

    await owner.ok("POST", `/teams/${teamId}/restore`);
    expect((await owner.ok("GET", "/teams")).items[0].delete_after).toBeUndefined();
    expect((await owner.call("POST", `/teams/${teamId}/restore`)).body.code).toBe("TEAM_NOT_PENDING_DELETION");

    await owner.ok("DELETE", `/teams/${teamId}`);
    for (const days of [29, 1]) {
      service.clock.advance(days * 24 * 3600_000);
      owner.session = await owner.ok("POST", "/auth/refresh");
    }
    expect((await owner.ok("GET", "/teams")).items).toEqual([]);
    expect((await owner.ok("GET", "/sync/status")).workspaces.map((w: { kind: string }) => w.kind)).toEqual([
      "personal",
    ]);
  });
});

describe("Team content", () => {
  it("publishes each save as a release, honours If-Match, and rolls back body and variables", async () => {
    const service = await startService();
    const { owner, member, teamId } = await teamWithMembers(service);
    const created = await member.ok("POST", "/playbooks", {
      title: "Greeting",
      description: "d",
      body: "Hello {{name}}",
      variables: [{ name: "name", type: "text", required: false }],
      tags: ["写作"],
      workspace_id: teamId,
      kind: "content_skill",
    });
    expect(created).toMatchObject({ version: 1, kind: "content_skill", latest_release_id: expect.any(String) });
    expect((await owner.ok("GET", `/playbooks?workspace_id=${teamId}&include_drafts=false`)).items).toHaveLength(1);

    const edit = {
      title: "Greeting 2",
      description: "d",
      body: "Hi {{who}}",
      variables: [{ name: "who", type: "text", required: false }],
      tags: [],
    };
    const edited = await owner.ok("PATCH", `/playbooks/${created.id}`, edit, { "If-Match": created.etag });
    expect(edited).toMatchObject({ version: 2, kind: "content_skill" });
    const stale = await member.call(
      "PATCH",
      `/playbooks/${created.id}`,
      { ...edit, title: "lost" },
      { "If-Match": created.etag },
    );
    expect(stale).toMatchObject({ status: 412, body: { code: "PRECONDITION_FAILED", current: { version: 2 } } });
    expect(
      (await member.call("PATCH", `/playbooks/${created.id}`, { ...edit, title: "Greeting 3" })).body.version,
    ).toBe(3);

    const releases = (await member.ok("GET", `/team-playbooks/${created.id}/releases`)).items;
    expect(releases.map((r: { version: number }) => r.version)).toEqual([3, 2, 1]);
    const first = releases[2];
    const rolled = await member.ok("POST", `/team-playbooks/${created.id}/rollback`, {
      release_id: first.id,
      note: "Rolled back from Lumeno Desktop",
    });
    expect(rolled.playbook).toMatchObject({
      title: "Greeting 3",
      body: "Hello {{name}}",
      variables: [{ name: "name" }],
      version: 4,
    });
    expect(rolled.release).toMatchObject({
      version: 4,
      source_release_id: first.id,
      note: "Rolled back from Lumeno Desktop",
    });
    const personalItem = await owner.ok("POST", "/playbooks", {
      workspace_id: await owner.personalWorkspaceId(),
      title: "p",
      body: "b",
    });
    expect((await owner.call("GET", `/team-playbooks/${personalItem.id}/releases`)).status).toBe(404);
  });

  it("builds an artifact with its SHA-256, installs it on the caller's device only, and audits it", async () => {
    const service = await startService();
    const { owner, member, teamId } = await teamWithMembers(service);
    const item = await owner.ok("POST", "/playbooks", {
      workspace_id: teamId,
      title: "Skill",
      body: "Do {{x}}",
      kind: "prompt",
    });
    const path = `/artifacts/${item.id}/${item.latest_release_id}/codex`;
    const artifact = await member.ok("GET", path);
    expect(artifact).toMatchObject({
      status: "ready",
      target: "codex",
      sha256: expect.stringMatching(/^[0-9a-f]{64}$/),
    });
    expect((await member.ok("GET", path)).id).toBe(artifact.id);
    const built = service.server.app.db.prepare("SELECT content FROM artifacts WHERE id = ?").get(artifact.id) as {
      content: string;
    };
    expect(createHash("sha256").update(built.content).digest("hex")).toBe(artifact.sha256);
    expect(built.content).toContain("Do {{x}}");
    expect((await member.call("GET", `/artifacts/${item.id}/${item.latest_release_id}/unknown`)).body.code).toBe(
      "ARTIFACT_TARGET_UNSUPPORTED",
    );

    const install = { artifact_id: artifact.id, device_id: member.session.device.id, target: "codex", confirm: true };
    expect((await owner.call("POST", "/installations", install)).body.code).toBe("DEVICE_NOT_FOUND");
    expect((await member.call("POST", "/installations", { ...install, confirm: false })).body.code).toBe(
      "CONFIRMATION_REQUIRED",
    );
    const installed = await member.ok("POST", "/installations", install);
    expect(installed).toMatchObject({
      status: "installed",
      version: 1,
      target: "codex",
      device_id: member.session.device.id,
    });
    expect((await member.ok("GET", "/installations")).items).toHaveLength(1);
    expect((await member.call("DELETE", `/installations/${installed.id}`)).status).toBe(204);
    expect((await member.ok("GET", "/installations")).items).toEqual([]);

    const actions = (await member.ok("GET", `/audit?workspace_id=${teamId}&limit=100`)).items.map(
      (a: { action: string }) => a.action,
    );
    expect(actions.slice(0, 3)).toEqual(["installation.removed", "artifact.installed", "playbook.published"]);
    expect(actions).toContain("member.joined");
  });

  it("asks to confirm sharing text that looks like a secret, then publishes it", async () => {
    const service = await startService();
    const { owner, teamId } = await teamWithMembers(service);
    const workspaceId = await owner.personalWorkspaceId();
    const share = async (body: string, confirm: boolean) => {
      const item = await owner.ok("POST", "/playbooks", { workspace_id: workspaceId, title: "Deploy", body });
      return owner.call("POST", `/playbooks/${item.id}/copy-to-team`, { team_id: teamId, confirm_sensitive: confirm });
    };
    const secrets = [
      "Use password: hunter2-and-more",
      "export KEY=AKIA1234567890ABCDEF",
      "-----BEGIN RSA PRIVATE KEY-----\nabc",
      "curl -H 'Authorization: Bearer abcdefghijklmnopqrstuvwxyz123'",
      "git clone https://bob:s3cretpass@example.com/repo.git",
      "token ghp_abcdefghijklmnopqrstuvwxyz0123456789",
    ];
    for (const body of secrets) {
      const refused = await share(body, false);
      expect([body, refused.status, refused.body.code]).toEqual([body, 422, "SENSITIVE_REVIEW_REQUIRED"]);
      expect(JSON.stringify(refused.body)).not.toContain(body);
    }
    const confirmed = await share(secrets[0]!, true);
    expect(confirmed).toMatchObject({
      status: 201,
      body: { type: "published", playbook: { workspace_id: teamId, version: 1 } },
    });
    expect((await share("请把 {{原文}} 改写得更清楚。", false)).body.type).toBe("published");
    const audit = (await owner.ok("GET", `/audit?workspace_id=${teamId}`)).items.filter(
      (a: { action: string }) => a.action === "playbook.shared",
    );
    expect(audit.map((a: { details: { sensitive_confirmed: boolean } }) => a.details.sensitive_confirmed)).toEqual([
      false,
      true,
    ]);
  });
});
