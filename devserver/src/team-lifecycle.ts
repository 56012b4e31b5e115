// A Team's life: created with its owner as first member; its deletion is
// scheduled, the owner can restore it during the waiting period, and when the
// period is over the Team and everything in it is removed and every member's
// devices are told they lost access.
import { randomUUID } from "node:crypto";
import { DAY_MS, isoTime, type App } from "./app.js";
import { recordAudit } from "./audit.js";
import { transact } from "./changes.js";

export function createTeamWorkspace(app: App, ownerId: string, name: string): string {
  const id = randomUUID();
  const now = isoTime(app);
  app.db
    .prepare("INSERT INTO workspaces (id, kind, name, owner_user_id, created_at) VALUES (?, 'team', ?, ?, ?)")
    .run(id, name, ownerId, now);
  app.db
    .prepare("INSERT INTO memberships (workspace_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)")
    .run(id, ownerId, now);
  recordAudit(app, {
    workspaceId: id,
    actorId: ownerId,
    action: "team.created",
    entity: "team",
    entityId: id,
    details: { name },
  });
  return id;
}

export const DELETION_WAIT_DAYS = 30;

export function deletionDate(app: App): string {
  return isoTime(app, DELETION_WAIT_DAYS * DAY_MS);
}

// Runs before answers that list workspaces, and periodically.
export function purgeDueTeams(app: App): void {
  const due = app.db
    .prepare("SELECT id FROM workspaces WHERE kind = 'team' AND delete_after IS NOT NULL AND delete_after <= ?")
    .all(isoTime(app)) as { id: string }[];
  for (const { id } of due) {
    transact(app, undefined, (changes) => {
      const members = app.db.prepare("SELECT user_id FROM memberships WHERE workspace_id = ?").all(id) as {
        user_id: string;
      }[];
      for (const { user_id } of members) changes.accessRevoked(user_id, id);
      app.db.prepare("DELETE FROM workspaces WHERE id = ?").run(id);
    });
  }
}
