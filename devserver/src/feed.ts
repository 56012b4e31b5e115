// The change feed: every change of an item appends an event to its
// workspace's feed; clients read it from their cursor (the sequence number of
// the last event they saw). Only the newest events are kept per workspace; a
// cursor older than what is kept has expired and the client reloads a snapshot.
import { isoTime, type App } from "./app.js";
import type { Changes } from "./changes.js";

export type FeedEventType = "upsert" | "delete";

export interface FeedEvent {
  seq: number;
  entity: string;
  entity_id: string;
  type: FeedEventType;
  created_at: string;
}

export function recordFeedEvent(
  app: App,
  changes: Changes,
  workspaceId: string,
  entityId: string,
  type: FeedEventType,
): void {
  app.db
    .prepare(
      "INSERT INTO feed_events (workspace_id, entity, entity_id, type, created_at) VALUES (?, 'playbook', ?, ?, ?)",
    )
    .run(workspaceId, entityId, type, isoTime(app));
  const oldestKept = app.db
    .prepare("SELECT seq FROM feed_events WHERE workspace_id = ? ORDER BY seq DESC LIMIT 1 OFFSET ?")
    .get(workspaceId, app.settings.feedRetention - 1) as { seq: number } | undefined;
  if (oldestKept) {
    // The floor is the newest pruned event: a cursor there has seen everything pruned.
    const { newestPruned } = app.db
      .prepare("SELECT MAX(seq) AS newestPruned FROM feed_events WHERE workspace_id = ? AND seq < ?")
      .get(workspaceId, oldestKept.seq) as { newestPruned: number | null };
    if (newestPruned !== null) {
      app.db.prepare("DELETE FROM feed_events WHERE workspace_id = ? AND seq <= ?").run(workspaceId, newestPruned);
      app.db.prepare("UPDATE workspaces SET feed_floor = ? WHERE id = ?").run(newestPruned, workspaceId);
    }
  }
  changes.workspaceChanged(workspaceId);
}

// The cursor that stands for "everything so far" in the workspace.
export function headCursor(app: App, workspaceId: string): number {
  const row = app.db
    .prepare(
      `SELECT MAX(COALESCE((SELECT MAX(seq) FROM feed_events WHERE workspace_id = w.id), 0), w.feed_floor) AS head
       FROM workspaces w WHERE w.id = ?`,
    )
    .get(workspaceId) as { head: number };
  return row.head;
}

// A cursor is still readable when no event after it has been pruned and it
// does not point past the end of the feed.
export function isCursorReadable(app: App, workspaceId: string, cursor: number): boolean {
  const { feed_floor } = app.db.prepare("SELECT feed_floor FROM workspaces WHERE id = ?").get(workspaceId) as {
    feed_floor: number;
  };
  return cursor >= feed_floor && cursor <= headCursor(app, workspaceId);
}

export function readFeed(app: App, workspaceId: string, cursor: number, limit: number) {
  const rows = app.db
    .prepare(
      `SELECT seq, entity, entity_id, type, created_at FROM feed_events
       WHERE workspace_id = ? AND seq > ? ORDER BY seq LIMIT ?`,
    )
    .all(workspaceId, cursor, limit + 1) as FeedEvent[];
  const events = rows.slice(0, limit);
  return {
    events,
    next_cursor: events.length ? events[events.length - 1]!.seq : cursor,
    has_more: rows.length > limit,
  };
}
