// Team releases: each save of a Team item publishes an immutable snapshot of
// it; restoring an old release publishes a new one that names its source.
import { randomUUID } from "node:crypto";
import { isoTime, type App } from "./app.js";
import type { PlaybookRow } from "./library.js";

export interface ReleaseRow {
  id: string;
  playbook_id: string;
  version: number;
  kind: string;
  title: string;
  description: string;
  body: string;
  variables_json: string;
  tags_json: string;
  source_release_id: string | null;
  note: string;
  created_by: string;
  created_at: string;
}

export function publishRelease(
  app: App,
  playbook: PlaybookRow,
  actorId: string,
  note: string,
  sourceReleaseId?: string,
): ReleaseRow {
  const id = randomUUID();
  const { next } = app.db
    .prepare("SELECT COALESCE(MAX(version), 0) + 1 AS next FROM releases WHERE playbook_id = ?")
    .get(playbook.id) as { next: number };
  app.db
    .prepare(
      `INSERT INTO releases (id, playbook_id, version, kind, title, description, body, variables_json, tags_json,
         source_release_id, note, created_by, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      id,
      playbook.id,
      next,
      playbook.kind,
      playbook.title,
      playbook.description,
      playbook.body,
      playbook.variables_json,
      playbook.tags_json,
      sourceReleaseId ?? null,
      note,
      actorId,
      isoTime(app),
    );
  return findRelease(app, id)!;
}

export function findRelease(app: App, id: string): ReleaseRow | undefined {
  return app.db.prepare("SELECT * FROM releases WHERE id = ?").get(id) as ReleaseRow | undefined;
}

export function releaseRecord(row: ReleaseRow) {
  return {
    id: row.id,
    playbook_id: row.playbook_id,
    version: row.version,
    title: row.title,
    created_at: row.created_at,
    created_by: row.created_by,
    source_release_id: row.source_release_id,
    note: row.note,
  };
}
