// Who may touch a workspace. A workspace the caller does not belong to is
// answered as not found, so its existence is not disclosed.
import type { App } from "./app.js";
import { ApiError } from "./http.js";
import { requireRegistered, type UserRow } from "./users.js";

export type Role = "owner" | "admin" | "member";

export interface WorkspaceRow {
  id: string;
  kind: "personal" | "team";
  name: string;
  owner_user_id: string;
  created_at: string;
  delete_after: string | null;
  feed_floor: number;
}

export interface Membership {
  workspace: WorkspaceRow;
  role: Role;
}

const RANK: Record<Role, number> = { owner: 3, admin: 2, member: 1 };

export function outranks(actor: Role, target: Role): boolean {
  return RANK[actor] > RANK[target];
}

export function roleIn(app: App, workspaceId: string, userId: string): Role | undefined {
  const row = app.db
    .prepare("SELECT role FROM memberships WHERE workspace_id = ? AND user_id = ?")
    .get(workspaceId, userId) as { role: Role } | undefined;
  return row?.role;
}

export function requireMember(app: App, workspaceId: string, user: UserRow): Membership {
  const workspace = app.db.prepare("SELECT * FROM workspaces WHERE id = ?").get(workspaceId) as
    WorkspaceRow | undefined;
  const role = workspace ? roleIn(app, workspace.id, user.id) : undefined;
  if (!workspace || !role) throw new ApiError(404, "WORKSPACE_NOT_FOUND", "工作区不存在或你已无权访问。");
  if (workspace.kind === "team") requireRegistered(user);
  return { workspace, role };
}

// A Team the caller belongs to, with one of `roles` when given.
export function requireTeam(app: App, teamId: string, user: UserRow, roles?: readonly Role[]): Membership {
  requireRegistered(user);
  const membership = requireMember(app, teamId, user);
  if (membership.workspace.kind !== "team") throw new ApiError(404, "TEAM_NOT_FOUND", "Team 不存在或你已无权访问。");
  if (roles && !roles.includes(membership.role)) {
    throw new ApiError(403, "TEAM_ROLE_FORBIDDEN", "你在该 Team 中的角色无权执行此操作。");
  }
  return membership;
}

// A Team waiting for deletion accepts no content changes or invitations.
export function assertWritable(workspace: WorkspaceRow): void {
  if (workspace.delete_after) {
    throw new ApiError(409, "TEAM_PENDING_DELETION", "Team 正在等待删除，恢复前禁止内容变更和邀请。");
  }
}
