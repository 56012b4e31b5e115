// Teams: shared workspaces with the roles owner, admin and member. Owners and
// admins manage members and invitations, each only over lower roles; the
// owner alone transfers ownership and schedules or cancels deletion.
import { randomUUID } from "node:crypto";
import { assertWritable, outranks, requireTeam, roleIn, type Membership, type Role } from "../access.js";
import { DAY_MS, isoTime, type App } from "../app.js";
import { recordAudit } from "../audit.js";
import { transact } from "../changes.js";
import { ApiError, json, noContent, type RequestContext, type Router } from "../http.js";
import { randomToken, sha256Hex } from "../security.js";
import { authenticate, type Auth } from "../sessions.js";
import { createTeamWorkspace, deletionDate, purgeDueTeams } from "../team-lifecycle.js";
import { requireRegistered } from "../users.js";
import { integerField, oneOf, textField } from "../validation.js";

const INVITATION_LIFETIME_DAYS = 7;
const MAX_INVITATION_USES = 100;
const NAME_MAX = 120;

interface TeamRequest {
  auth: Auth;
  team: Membership;
}

function teamRequest(app: App, ctx: RequestContext, roles?: readonly Role[]): TeamRequest {
  const auth = authenticate(app, ctx);
  purgeDueTeams(app);
  return { auth, team: requireTeam(app, ctx.params.teamId!, auth.user, roles) };
}

function memberCount(app: App, teamId: string): number {
  return (app.db.prepare("SELECT COUNT(*) AS n FROM memberships WHERE workspace_id = ?").get(teamId) as { n: number })
    .n;
}

function teamSummary(app: App, membership: Membership) {
  const { workspace } = membership;
  return {
    id: workspace.id,
    name: workspace.name,
    role: membership.role,
    member_count: memberCount(app, workspace.id),
    created_at: workspace.created_at,
    ...(workspace.delete_after ? { delete_after: workspace.delete_after } : {}),
  };
}

function listTeams(app: App, ctx: RequestContext) {
  const { user } = authenticate(app, ctx);
  requireRegistered(user);
  purgeDueTeams(app);
  const ids = app.db
    .prepare(
      `SELECT w.id FROM workspaces w JOIN memberships m ON m.workspace_id = w.id
       WHERE m.user_id = ? AND w.kind = 'team' ORDER BY w.created_at, w.id`,
    )
    .all(user.id) as { id: string }[];
  return json(200, { items: ids.map(({ id }) => teamSummary(app, requireTeam(app, id, user))) });
}

async function createTeam(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  requireRegistered(auth.user);
  const name = textField(await ctx.readJson(), "name", { max: NAME_MAX });
  const id = app.db.transaction(() => createTeamWorkspace(app, auth.user.id, name))();
  return json(201, teamSummary(app, requireTeam(app, id, auth.user)));
}

async function renameTeam(app: App, ctx: RequestContext) {
  const { auth, team } = teamRequest(app, ctx, ["owner", "admin"]);
  assertWritable(team.workspace);
  const name = textField(await ctx.readJson(), "name", { max: NAME_MAX });
  transact(app, auth.session.id, (changes) => {
    app.db.prepare("UPDATE workspaces SET name = ? WHERE id = ?").run(name, team.workspace.id);
    recordAudit(app, {
      workspaceId: team.workspace.id,
      actorId: auth.user.id,
      action: "team.renamed",
      entity: "team",
      entityId: team.workspace.id,
      details: { name },
    });
    changes.workspaceChanged(team.workspace.id);
  });
  return json(200, teamSummary(app, requireTeam(app, team.workspace.id, auth.user)));
}

function scheduleDeletion(app: App, ctx: RequestContext) {
  const { auth, team } = teamRequest(app, ctx, ["owner"]);
  const deleteAfter = team.workspace.delete_after ?? deletionDate(app);
  if (!team.workspace.delete_after) {
    transact(app, auth.session.id, (changes) => {
      app.db.prepare("UPDATE workspaces SET delete_after = ? WHERE id = ?").run(deleteAfter, team.workspace.id);
      recordAudit(app, {
        workspaceId: team.workspace.id,
        actorId: auth.user.id,
        action: "team.deletion_scheduled",
        entity: "team",
        entityId: team.workspace.id,
        details: { delete_after: deleteAfter },
      });
      changes.workspaceChanged(team.workspace.id);
    });
  }
  return json(202, { id: team.workspace.id, delete_after: deleteAfter });
}

function restoreTeam(app: App, ctx: RequestContext) {
  const { auth, team } = teamRequest(app, ctx, ["owner"]);
  if (!team.workspace.delete_after) throw new ApiError(409, "TEAM_NOT_PENDING_DELETION", "该 Team 没有等待删除。");
  transact(app, auth.session.id, (changes) => {
    app.db.prepare("UPDATE workspaces SET delete_after = NULL WHERE id = ?").run(team.workspace.id);
    recordAudit(app, {
      workspaceId: team.workspace.id,
      actorId: auth.user.id,
      action: "team.restored",
      entity: "team",
      entityId: team.workspace.id,
    });
    changes.workspaceChanged(team.workspace.id);
  });
  return json(200, teamSummary(app, requireTeam(app, team.workspace.id, auth.user)));
}

// Ends a membership: the member's devices drop the Team's data and the
// remaining members' clients refresh.
function endMembership(
  app: App,
  originSessionId: string,
  teamId: string,
  userId: string,
  audit: Parameters<typeof recordAudit>[1],
) {
  transact(app, originSessionId, (changes) => {
    app.db.prepare("DELETE FROM memberships WHERE workspace_id = ? AND user_id = ?").run(teamId, userId);
    recordAudit(app, audit);
    changes.accessRevoked(userId, teamId);
    changes.workspaceChanged(teamId);
  });
}

function leaveTeam(app: App, ctx: RequestContext) {
  const { auth, team } = teamRequest(app, ctx);
  if (team.role === "owner") throw new ApiError(409, "OWNER_CANNOT_LEAVE", "所有者不能离开 Team，请先转让所有权。");
  endMembership(app, auth.session.id, team.workspace.id, auth.user.id, {
    workspaceId: team.workspace.id,
    actorId: auth.user.id,
    action: "member.left",
    entity: "member",
    entityId: auth.user.id,
  });
  return noContent();
}

async function transferOwnership(app: App, ctx: RequestContext) {
  const { auth, team } = teamRequest(app, ctx, ["owner"]);
  const body = await ctx.readJson();
  const targetId = textField(body, "user_id", { max: 128 });
  if (targetId === auth.user.id) throw new ApiError(409, "ALREADY_OWNER", "你已经是该 Team 的所有者。");
  if (!roleIn(app, team.workspace.id, targetId)) throw new ApiError(404, "MEMBER_NOT_FOUND", "该用户不是 Team 成员。");
  transact(app, auth.session.id, (changes) => {
    app.db
      .prepare("UPDATE memberships SET role = 'admin' WHERE workspace_id = ? AND user_id = ?")
      .run(team.workspace.id, auth.user.id);
    app.db
      .prepare("UPDATE memberships SET role = 'owner' WHERE workspace_id = ? AND user_id = ?")
      .run(team.workspace.id, targetId);
    app.db.prepare("UPDATE workspaces SET owner_user_id = ? WHERE id = ?").run(targetId, team.workspace.id);
    recordAudit(app, {
      workspaceId: team.workspace.id,
      actorId: auth.user.id,
      action: "team.ownership_transferred",
      entity: "member",
      entityId: targetId,
    });
    changes.workspaceChanged(team.workspace.id);
  });
  return noContent();
}

function listMembers(app: App, ctx: RequestContext) {
  const { team } = teamRequest(app, ctx);
  const items = app.db
    .prepare(
      `SELECT m.user_id, u.display_name, u.email, m.role, m.joined_at FROM memberships m JOIN users u ON u.id = m.user_id
       WHERE m.workspace_id = ? ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 ELSE 2 END, m.joined_at, m.user_id`,
    )
    .all(team.workspace.id);
  return json(200, { items });
}

// The acting manager must outrank the member concerned, so an admin can act
// on members only and nobody can act on the owner.
function managedMember(app: App, ctx: RequestContext): TeamRequest & { targetId: string; targetRole: Role } {
  const request = teamRequest(app, ctx, ["owner", "admin"]);
  const targetId = ctx.params.userId!;
  const targetRole = roleIn(app, request.team.workspace.id, targetId);
  if (!targetRole) throw new ApiError(404, "MEMBER_NOT_FOUND", "该用户不是 Team 成员。");
  if (!outranks(request.team.role, targetRole)) {
    throw new ApiError(403, "TEAM_ROLE_FORBIDDEN", "你的角色无权管理该成员。");
  }
  return { ...request, targetId, targetRole };
}

async function changeRole(app: App, ctx: RequestContext) {
  const { auth, team, targetId, targetRole } = managedMember(app, ctx);
  const role = oneOf((await ctx.readJson()).role, "role", ["member", "admin"] as const);
  if (!outranks(team.role, role)) throw new ApiError(403, "TEAM_ROLE_FORBIDDEN", "你的角色无权授予该角色。");
  transact(app, auth.session.id, (changes) => {
    app.db
      .prepare("UPDATE memberships SET role = ? WHERE workspace_id = ? AND user_id = ?")
      .run(role, team.workspace.id, targetId);
    recordAudit(app, {
      workspaceId: team.workspace.id,
      actorId: auth.user.id,
      action: "member.role_changed",
      entity: "member",
      entityId: targetId,
      details: { from: targetRole, to: role },
    });
    changes.workspaceChanged(team.workspace.id);
  });
  return json(200, { user_id: targetId, role });
}

function removeMember(app: App, ctx: RequestContext) {
  const { auth, team, targetId } = managedMember(app, ctx);
  endMembership(app, auth.session.id, team.workspace.id, targetId, {
    workspaceId: team.workspace.id,
    actorId: auth.user.id,
    action: "member.removed",
    entity: "member",
    entityId: targetId,
  });
  return noContent();
}

interface InvitationRow {
  id: string;
  workspace_id: string;
  role: "admin" | "member";
  max_uses: number;
  use_count: number;
  expires_at: string;
  revoked_at: string | null;
  created_by: string;
  created_at: string;
}

// The raw token never appears here: it is shown once, when the invitation is made.
function invitationRecord(row: InvitationRow) {
  return {
    id: row.id,
    workspace_id: row.workspace_id,
    role: row.role,
    use_count: row.use_count,
    max_uses: row.max_uses,
    expires_at: row.expires_at,
    created_by: row.created_by,
    created_at: row.created_at,
    ...(row.revoked_at ? { revoked_at: row.revoked_at } : {}),
  };
}

function listInvitations(app: App, ctx: RequestContext) {
  const { team } = teamRequest(app, ctx, ["owner", "admin"]);
  const rows = app.db
    .prepare("SELECT * FROM invitations WHERE workspace_id = ? ORDER BY created_at DESC, id")
    .all(team.workspace.id) as InvitationRow[];
  return json(200, { items: rows.map(invitationRecord) });
}

async function createInvitation(app: App, ctx: RequestContext) {
  const { auth, team } = teamRequest(app, ctx, ["owner", "admin"]);
  assertWritable(team.workspace);
  const body = await ctx.readJson();
  const role = oneOf(body.role ?? "member", "role", ["member", "admin"] as const);
  if (!outranks(team.role, role)) throw new ApiError(403, "TEAM_ROLE_FORBIDDEN", "你的角色无权邀请该角色。");
  const maxUses = integerField(body.max_uses ?? 1, "max_uses", 1, MAX_INVITATION_USES);
  const token = `inv_${randomToken(32)}`;
  const id = randomUUID();
  transact(app, auth.session.id, () => {
    app.db
      .prepare(
        `INSERT INTO invitations (id, workspace_id, token_hash, role, max_uses, expires_at, created_by, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        id,
        team.workspace.id,
        sha256Hex(token),
        role,
        maxUses,
        isoTime(app, INVITATION_LIFETIME_DAYS * DAY_MS),
        auth.user.id,
        isoTime(app),
      );
    recordAudit(app, {
      workspaceId: team.workspace.id,
      actorId: auth.user.id,
      action: "invitation.created",
      entity: "invitation",
      entityId: id,
      details: { role, max_uses: maxUses },
    });
  });
  const row = app.db.prepare("SELECT * FROM invitations WHERE id = ?").get(id) as InvitationRow;
  return json(201, { ...invitationRecord(row), token });
}

function revokeInvitation(app: App, ctx: RequestContext) {
  const { auth, team } = teamRequest(app, ctx, ["owner", "admin"]);
  const invitationId = ctx.params.invitationId!;
  transact(app, auth.session.id, () => {
    const result = app.db
      .prepare("UPDATE invitations SET revoked_at = COALESCE(revoked_at, ?) WHERE id = ? AND workspace_id = ?")
      .run(isoTime(app), invitationId, team.workspace.id);
    if (!result.changes) throw new ApiError(404, "INVITATION_NOT_FOUND", "邀请不存在。");
    recordAudit(app, {
      workspaceId: team.workspace.id,
      actorId: auth.user.id,
      action: "invitation.revoked",
      entity: "invitation",
      entityId: invitationId,
    });
  });
  return noContent();
}

// Joining with a token someone already used to join is answered as success
// without spending another use.
function acceptInvitation(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  requireRegistered(auth.user);
  purgeDueTeams(app);
  const row = app.db.prepare("SELECT * FROM invitations WHERE token_hash = ?").get(sha256Hex(ctx.params.token!)) as
    InvitationRow | undefined;
  if (!row) throw new ApiError(404, "INVITATION_NOT_FOUND", "邀请不存在或已失效。");
  const existingRole = roleIn(app, row.workspace_id, auth.user.id);
  if (existingRole) return json(200, { workspace_id: row.workspace_id, role: existingRole });
  if (row.revoked_at) throw new ApiError(410, "INVITATION_REVOKED", "邀请已被撤销。");
  if (Date.parse(row.expires_at) <= app.now()) throw new ApiError(410, "INVITATION_EXPIRED", "邀请已过期。");
  if (row.use_count >= row.max_uses) throw new ApiError(410, "INVITATION_USED_UP", "邀请已被使用。");
  const workspace = app.db.prepare("SELECT delete_after FROM workspaces WHERE id = ?").get(row.workspace_id) as {
    delete_after: string | null;
  };
  if (workspace.delete_after) throw new ApiError(409, "TEAM_PENDING_DELETION", "该 Team 正在等待删除，暂不能加入。");
  transact(app, auth.session.id, (changes) => {
    app.db.prepare("UPDATE invitations SET use_count = use_count + 1 WHERE id = ?").run(row.id);
    app.db
      .prepare("INSERT INTO memberships (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)")
      .run(row.workspace_id, auth.user.id, row.role, isoTime(app));
    recordAudit(app, {
      workspaceId: row.workspace_id,
      actorId: auth.user.id,
      action: "member.joined",
      entity: "member",
      entityId: auth.user.id,
      details: { invitation_id: row.id, role: row.role },
    });
    changes.workspaceChanged(row.workspace_id);
  });
  return json(200, { workspace_id: row.workspace_id, role: row.role });
}

export function registerTeamRoutes(router: Router, app: App): void {
  router.add("GET", "/teams", (ctx) => listTeams(app, ctx));
  router.add("POST", "/teams", (ctx) => createTeam(app, ctx));
  router.add("PATCH", "/teams/:teamId", (ctx) => renameTeam(app, ctx));
  router.add("DELETE", "/teams/:teamId", (ctx) => scheduleDeletion(app, ctx));
  router.add("POST", "/teams/:teamId/restore", (ctx) => restoreTeam(app, ctx));
  router.add("POST", "/teams/:teamId/leave", (ctx) => leaveTeam(app, ctx));
  router.add("POST", "/teams/:teamId/transfer-ownership", (ctx) => transferOwnership(app, ctx));
  router.add("GET", "/teams/:teamId/members", (ctx) => listMembers(app, ctx));
  router.add("PATCH", "/teams/:teamId/members/:userId", (ctx) => changeRole(app, ctx));
  router.add("DELETE", "/teams/:teamId/members/:userId", (ctx) => removeMember(app, ctx));
  router.add("GET", "/teams/:teamId/invitations", (ctx) => listInvitations(app, ctx));
  router.add("POST", "/teams/:teamId/invitations", (ctx) => createInvitation(app, ctx));
  router.add("DELETE", "/teams/:teamId/invitations/:invitationId", (ctx) => revokeInvitation(app, ctx));
  router.add("POST", "/invitations/:token/accept", (ctx) => acceptInvitation(app, ctx));
}
