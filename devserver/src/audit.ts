// The audit trail of Team workspaces: who did what to which entity, when.
// Details never hold secrets (no tokens, no content bodies).
import { randomUUID } from "node:crypto";
import { isoTime, type App } from "./app.js";

export function recordAudit(
  app: App,
  entry: {
    workspaceId: string;
    actorId: string | null;
    action: string;
    entity: string;
    entityId: string;
    details?: object;
  },
): void {
  app.db
    .prepare(
      `INSERT INTO audit_events (id, workspace_id, actor_user_id, action, entity, entity_id, details_json, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      randomUUID(),
      entry.workspaceId,
      entry.actorId,
      entry.action,
      entry.entity,
      entry.entityId,
      JSON.stringify(entry.details ?? {}),
      isoTime(app),
    );
}

interface AuditRow {
  id: string;
  action: string;
  entity: string;
  entity_id: string;
  actor_user_id: string | null;
  actor_display_name: string | null;
  details_json: string;
  created_at: string;
}

export function listAudit(app: App, workspaceId: string, limit: number) {
  const rows = app.db
    .prepare(
      `SELECT a.*, u.display_name AS actor_display_name FROM audit_events a
       LEFT JOIN users u ON u.id = a.actor_user_id
       WHERE a.workspace_id = ? ORDER BY a.created_at DESC, a.rowid DESC LIMIT ?`,
    )
    .all(workspaceId, limit) as AuditRow[];
  return rows.map(({ details_json, ...row }) => ({ ...row, details: JSON.parse(details_json) as object }));
}
