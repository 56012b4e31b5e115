// Library items ("playbooks"): their content rules, their record as the
// client reads it, and the one place that writes them. Every content write
// bumps the version, renews the etag, appends a change-feed event and, in a
// Team workspace, publishes an immutable release. The favourite flag is not
// content: setting it changes neither version nor etag.
import { randomUUID } from "node:crypto";
import type { WorkspaceRow } from "./access.js";
import { isoTime, type App } from "./app.js";
import type { Changes } from "./changes.js";
import { recordFeedEvent } from "./feed.js";
import { ApiError, isRecord } from "./http.js";
import { publishRelease } from "./releases.js";
import { sha256Hex } from "./security.js";
import { invalid } from "./validation.js";

export const KINDS = ["prompt", "content_skill"] as const;
export type Kind = (typeof KINDS)[number];

export const LIMITS = {
  title: 160,
  description: 2000,
  body: 200_000,
  variables: 200,
  tags: 32,
  tag: 64,
  variableName: 100,
};

export interface PlaybookContent {
  kind: Kind;
  title: string;
  description: string;
  body: string;
  variables: unknown[];
  tags: string[];
}

export interface PlaybookRow {
  id: string;
  workspace_id: string;
  kind: Kind;
  title: string;
  description: string;
  body: string;
  variables_json: string;
  tags_json: string;
  favorite: number;
  version: number;
  etag: string;
  latest_release_id: string | null;
  created_by: string | null;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

// Text is stored exactly as sent (the client hashes what it sent); it only
// has to fit and, where required, not be blank.
function contentText(source: Record<string, unknown>, field: string, max: number, required: boolean): string {
  const value = source[field] ?? "";
  if (typeof value !== "string") throw invalid(field, `字段 ${field} 必须是文本。`);
  if (required && !value.trim()) throw invalid(field, `字段 ${field} 不能为空。`);
  if (value.length > max) throw invalid(field, `字段 ${field} 不能超过 ${max} 个字符。`);
  return value;
}

function variablesField(value: unknown): unknown[] {
  const list = value ?? [];
  if (!Array.isArray(list) || list.length > LIMITS.variables) {
    throw invalid("variables", `字段 variables 必须是不超过 ${LIMITS.variables} 项的列表。`);
  }
  for (const variable of list) {
    if (
      !isRecord(variable) ||
      typeof variable.name !== "string" ||
      !variable.name.trim() ||
      variable.name.length > LIMITS.variableName
    ) {
      throw invalid("variables", "每个变量都需要一个非空的 name。");
    }
  }
  return list;
}

function tagsField(value: unknown): string[] {
  const list = value ?? [];
  if (
    !Array.isArray(list) ||
    list.length > LIMITS.tags ||
    !list.every((tag) => typeof tag === "string" && tag.trim() && tag.length <= LIMITS.tag)
  ) {
    throw invalid("tags", `字段 tags 必须是不超过 ${LIMITS.tags} 个非空文本的列表。`);
  }
  return list as string[];
}

// Content from a request body; `fallbackKind` applies when the body names none
// (an edit keeps the item's kind).
export function parseContent(source: Record<string, unknown>, fallbackKind: Kind): PlaybookContent {
  const kind = source.kind ?? fallbackKind;
  if (!KINDS.includes(kind as Kind)) throw invalid("kind", "字段 kind 必须是 prompt 或 content_skill。");
  return {
    kind: kind as Kind,
    title: contentText(source, "title", LIMITS.title, true),
    description: contentText(source, "description", LIMITS.description, false),
    body: contentText(source, "body", LIMITS.body, true),
    variables: variablesField(source.variables),
    tags: tagsField(source.tags),
  };
}

export function playbookRecord(row: PlaybookRow, workspaceKind: WorkspaceRow["kind"]) {
  return {
    id: row.id,
    workspace_id: row.workspace_id,
    kind: row.kind,
    title: row.title,
    description: row.description,
    body: row.body,
    variables: JSON.parse(row.variables_json) as unknown[],
    tags: JSON.parse(row.tags_json) as string[],
    favorite: row.favorite === 1,
    version: row.version,
    etag: row.etag,
    created_at: row.created_at,
    updated_at: row.updated_at,
    ...(workspaceKind === "team" ? { latest_release_id: row.latest_release_id } : {}),
    ...(row.deleted_at ? { deleted_at: row.deleted_at } : {}),
  };
}

export function findPlaybook(app: App, id: string): PlaybookRow | undefined {
  return app.db.prepare("SELECT * FROM playbooks WHERE id = ?").get(id) as PlaybookRow | undefined;
}

export function workspaceOf(app: App, id: string): WorkspaceRow {
  return app.db.prepare("SELECT * FROM workspaces WHERE id = ?").get(id) as WorkspaceRow;
}

function etagFor(id: string, version: number, content: PlaybookContent): string {
  return `"${version}-${sha256Hex(JSON.stringify([id, version, content])).slice(0, 16)}"`;
}

// Strong comparison of an If-Match header with the current etag; `*` matches any.
export function matchesEtag(ifMatch: string, etag: string): boolean {
  return ifMatch
    .split(",")
    .map((tag) => tag.trim())
    .some((tag) => tag === "*" || tag === etag);
}

interface Write {
  workspace: WorkspaceRow;
  content: PlaybookContent;
  actorId: string;
  note?: string;
  sourceReleaseId?: string;
}

export function createPlaybook(app: App, changes: Changes, write: Write & { id?: string }): PlaybookRow {
  const id = write.id ?? randomUUID();
  const now = isoTime(app);
  const { content } = write;
  app.db
    .prepare(
      `INSERT INTO playbooks (id, workspace_id, kind, title, description, body, variables_json, tags_json, version, etag,
         created_by, created_at, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)`,
    )
    .run(
      id,
      write.workspace.id,
      content.kind,
      content.title,
      content.description,
      content.body,
      JSON.stringify(content.variables),
      JSON.stringify(content.tags),
      etagFor(id, 1, content),
      write.actorId,
      now,
      now,
    );
  return afterWrite(app, changes, write, id);
}

// Replaces the content of an existing (or deleted) item with the next version.
export function updatePlaybook(app: App, changes: Changes, current: PlaybookRow, write: Write): PlaybookRow {
  const version = current.version + 1;
  const { content } = write;
  app.db
    .prepare(
      `UPDATE playbooks SET kind = ?, title = ?, description = ?, body = ?, variables_json = ?, tags_json = ?,
         version = ?, etag = ?, updated_at = ?, deleted_at = NULL WHERE id = ?`,
    )
    .run(
      content.kind,
      content.title,
      content.description,
      content.body,
      JSON.stringify(content.variables),
      JSON.stringify(content.tags),
      version,
      etagFor(current.id, version, content),
      isoTime(app),
      current.id,
    );
  return afterWrite(app, changes, write, current.id);
}

function afterWrite(app: App, changes: Changes, write: Write, id: string): PlaybookRow {
  if (write.workspace.kind === "team") {
    const release = publishRelease(app, findPlaybook(app, id)!, write.actorId, write.note ?? "", write.sourceReleaseId);
    app.db.prepare("UPDATE playbooks SET latest_release_id = ? WHERE id = ?").run(release.id, id);
  }
  recordFeedEvent(app, changes, write.workspace.id, id, "upsert");
  return findPlaybook(app, id)!;
}

export function deletePlaybook(app: App, changes: Changes, current: PlaybookRow): void {
  app.db
    .prepare("UPDATE playbooks SET deleted_at = ?, version = version + 1, updated_at = ? WHERE id = ?")
    .run(isoTime(app), isoTime(app), current.id);
  recordFeedEvent(app, changes, current.workspace_id, current.id, "delete");
}

// Sets the flag; a flag that changes is announced as an upsert so that other
// devices fetch the item again.
export function setFavorite(app: App, changes: Changes, current: PlaybookRow, favorite: boolean): PlaybookRow {
  if ((current.favorite === 1) === favorite) return current;
  app.db.prepare("UPDATE playbooks SET favorite = ? WHERE id = ?").run(favorite ? 1 : 0, current.id);
  recordFeedEvent(app, changes, current.workspace_id, current.id, "upsert");
  return findPlaybook(app, current.id)!;
}

export function contentOf(row: PlaybookRow): PlaybookContent {
  return {
    kind: row.kind,
    title: row.title,
    description: row.description,
    body: row.body,
    variables: JSON.parse(row.variables_json) as unknown[],
    tags: JSON.parse(row.tags_json) as string[],
  };
}

export function notFound(): ApiError {
  return new ApiError(404, "PLAYBOOK_NOT_FOUND", "内容不存在或你已无权访问。");
}
