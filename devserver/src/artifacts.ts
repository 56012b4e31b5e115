// Artifacts: a Team release packaged for a target tool. Building is
// deterministic, so the same release and target always give the same bytes
// and the same SHA-256.
import { randomUUID } from "node:crypto";
import { isoTime, type App } from "./app.js";
import { ApiError } from "./http.js";
import type { ReleaseRow } from "./releases.js";
import { sha256Hex } from "./security.js";

export const TARGETS = ["codex"] as const;

export interface ArtifactRow {
  id: string;
  release_id: string;
  target: string;
  status: string;
  filename: string;
  content: string;
  sha256: string;
  size: number;
  created_at: string;
}

function slugOf(title: string): string {
  return (
    title
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 48) || "playbook"
  );
}

// A skill file for the codex target: front matter naming the skill, then the body.
function buildCodexSkill(release: ReleaseRow): { filename: string; content: string } {
  const frontMatter = [
    "---",
    `name: ${JSON.stringify(release.title)}`,
    `description: ${JSON.stringify(release.description || release.title)}`,
    `version: ${release.version}`,
    "---",
    "",
  ].join("\n");
  return {
    filename: `${slugOf(release.title)}-v${release.version}/SKILL.md`,
    content: `${frontMatter}${release.body}\n`,
  };
}

// The release's artifact for the target, built on first request.
export function artifactFor(app: App, release: ReleaseRow, target: string): ArtifactRow {
  if (!(TARGETS as readonly string[]).includes(target)) {
    throw new ApiError(404, "ARTIFACT_TARGET_UNSUPPORTED", `不支持的目标：${target}。`);
  }
  const existing = app.db
    .prepare("SELECT * FROM artifacts WHERE release_id = ? AND target = ?")
    .get(release.id, target) as ArtifactRow | undefined;
  if (existing) return existing;
  const { filename, content } = buildCodexSkill(release);
  const id = randomUUID();
  app.db
    .prepare(
      `INSERT INTO artifacts (id, release_id, target, status, filename, content, sha256, size, created_at)
       VALUES (?, ?, ?, 'ready', ?, ?, ?, ?, ?)`,
    )
    .run(id, release.id, target, filename, content, sha256Hex(content), Buffer.byteLength(content), isoTime(app));
  return app.db.prepare("SELECT * FROM artifacts WHERE id = ?").get(id) as ArtifactRow;
}

export function artifactRecord(row: ArtifactRow, playbookId: string) {
  return {
    id: row.id,
    playbook_id: playbookId,
    release_id: row.release_id,
    target: row.target,
    status: row.status,
    filename: row.filename,
    sha256: row.sha256,
    size: row.size,
    created_at: row.created_at,
  };
}
