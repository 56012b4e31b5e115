// Team item history and distribution: releases and rollback, artifacts per
// target tool, installations on the user's devices.
import { randomUUID } from "node:crypto";
import { assertWritable, requireMember, type Membership } from "../access.js";
import { isoTime, type App } from "../app.js";
import { artifactFor, artifactRecord, type ArtifactRow } from "../artifacts.js";
import { recordAudit } from "../audit.js";
import { transact } from "../changes.js";
import { findDevice } from "../devices.js";
import { ApiError, json, noContent, type RequestContext, type Router } from "../http.js";
import { contentOf, findPlaybook, notFound, playbookRecord, updatePlaybook, type PlaybookRow } from "../library.js";
import { findRelease, releaseRecord, type ReleaseRow } from "../releases.js";
import { authenticate, type Auth } from "../sessions.js";
import { textField } from "../validation.js";

function teamPlaybook(app: App, auth: Auth, id: string): { row: PlaybookRow; membership: Membership } {
  const row = findPlaybook(app, id);
  if (!row || row.deleted_at) throw notFound();
  let membership: Membership;
  try {
    membership = requireMember(app, row.workspace_id, auth.user);
  } catch {
    throw notFound();
  }
  if (membership.workspace.kind !== "team") throw notFound();
  return { row, membership };
}

function releaseOf(app: App, playbookId: string, releaseId: string): ReleaseRow {
  const release = findRelease(app, releaseId);
  if (!release || release.playbook_id !== playbookId) throw new ApiError(404, "RELEASE_NOT_FOUND", "该版本不存在。");
  return release;
}

function listReleases(app: App, ctx: RequestContext) {
  const { row } = teamPlaybook(app, authenticate(app, ctx), ctx.params.id!);
  const releases = app.db
    .prepare("SELECT * FROM releases WHERE playbook_id = ? ORDER BY version DESC")
    .all(row.id) as ReleaseRow[];
  return json(200, { items: releases.map(releaseRecord) });
}

// Restores the body and variables of an earlier release and publishes them
// as a new release; title, description and tags stay as they are now.
async function rollback(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  const body = await ctx.readJson();
  const { row, membership } = teamPlaybook(app, auth, ctx.params.id!);
  assertWritable(membership.workspace);
  const source = releaseOf(app, row.id, textField(body, "release_id", { max: 128 }));
  const note = textField(body, "note", { max: 500, allowEmpty: true });
  const content = { ...contentOf(row), body: source.body, variables: JSON.parse(source.variables_json) as unknown[] };
  const updated = transact(app, auth.session.id, (changes) => {
    const next = updatePlaybook(app, changes, row, {
      workspace: membership.workspace,
      content,
      actorId: auth.user.id,
      note,
      sourceReleaseId: source.id,
    });
    recordAudit(app, {
      workspaceId: membership.workspace.id,
      actorId: auth.user.id,
      action: "release.rolled_back",
      entity: "playbook",
      entityId: row.id,
      details: { source_release_id: source.id, release_id: next.latest_release_id },
    });
    return next;
  });
  return json(200, {
    playbook: playbookRecord(updated, "team"),
    release: releaseRecord(findRelease(app, updated.latest_release_id!)!),
  });
}

function getArtifact(app: App, ctx: RequestContext) {
  const { row } = teamPlaybook(app, authenticate(app, ctx), ctx.params.playbookId!);
  const release = releaseOf(app, row.id, ctx.params.releaseId!);
  const artifact = app.db.transaction(() => artifactFor(app, release, ctx.params.target!))();
  return json(200, artifactRecord(artifact, row.id));
}

interface InstallationRow {
  id: string;
  artifact_id: string;
  workspace_id: string;
  playbook_id: string;
  release_id: string;
  device_id: string;
  target: string;
  version: number;
  status: string;
  installed_at: string;
}

function installationRecord(row: InstallationRow) {
  const { id, artifact_id, workspace_id, playbook_id, release_id, device_id, target, version, status, installed_at } =
    row;
  return { id, artifact_id, workspace_id, playbook_id, release_id, device_id, target, version, status, installed_at };
}

// The user's installations in workspaces they still belong to.
function listInstallations(app: App, ctx: RequestContext) {
  const { user } = authenticate(app, ctx);
  const rows = app.db
    .prepare(
      `SELECT i.* FROM installations i JOIN memberships m ON m.workspace_id = i.workspace_id AND m.user_id = i.user_id
       WHERE i.user_id = ? ORDER BY i.installed_at DESC, i.id`,
    )
    .all(user.id) as InstallationRow[];
  return json(200, { items: rows.map(installationRecord) });
}

// Installs a release's artifact on one of the caller's devices; a newer
// release of the same item replaces the earlier installation on that device.
async function install(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  const body = await ctx.readJson();
  if (body.confirm !== true) throw new ApiError(400, "CONFIRMATION_REQUIRED", "安装前需要确认（confirm: true）。");
  const artifact = app.db
    .prepare("SELECT * FROM artifacts WHERE id = ?")
    .get(textField(body, "artifact_id", { max: 128 })) as ArtifactRow | undefined;
  const release = artifact && findRelease(app, artifact.release_id);
  if (!artifact || !release) throw new ApiError(404, "ARTIFACT_NOT_FOUND", "Artifact 不存在。");
  const { row } = teamPlaybook(app, auth, release.playbook_id);
  const device = findDevice(app, textField(body, "device_id", { max: 128 }));
  if (!device || device.user_id !== auth.user.id)
    throw new ApiError(404, "DEVICE_NOT_FOUND", "设备不存在或不属于当前账号。");
  if (textField(body, "target", { max: 64 }) !== artifact.target) {
    throw new ApiError(400, "VALIDATION_FAILED", "target 与 Artifact 的目标不一致。", { field: "target" });
  }
  const installation = transact(app, auth.session.id, () => {
    app.db
      .prepare(
        `INSERT INTO installations (id, user_id, device_id, artifact_id, workspace_id, playbook_id, release_id, target, version, status, installed_at)
         VALUES (@id, @userId, @deviceId, @artifactId, @workspaceId, @playbookId, @releaseId, @target, @version, 'installed', @now)
         ON CONFLICT (device_id, playbook_id, target) DO UPDATE SET artifact_id = @artifactId, release_id = @releaseId,
           version = @version, status = 'installed', installed_at = @now`,
      )
      .run({
        id: randomUUID(),
        userId: auth.user.id,
        deviceId: device.id,
        artifactId: artifact.id,
        workspaceId: row.workspace_id,
        playbookId: row.id,
        releaseId: release.id,
        target: artifact.target,
        version: release.version,
        now: isoTime(app),
      });
    const installed = app.db
      .prepare("SELECT * FROM installations WHERE device_id = ? AND playbook_id = ? AND target = ?")
      .get(device.id, row.id, artifact.target) as InstallationRow;
    recordAudit(app, {
      workspaceId: row.workspace_id,
      actorId: auth.user.id,
      action: "artifact.installed",
      entity: "installation",
      entityId: installed.id,
      details: {
        artifact_id: artifact.id,
        release_id: release.id,
        device_id: device.id,
        target: artifact.target,
        sha256: artifact.sha256,
      },
    });
    return installed;
  });
  return json(201, installationRecord(installation));
}

function uninstall(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  const row = app.db
    .prepare("SELECT * FROM installations WHERE id = ? AND user_id = ?")
    .get(ctx.params.id!, auth.user.id) as InstallationRow | undefined;
  if (!row) throw new ApiError(404, "INSTALLATION_NOT_FOUND", "安装记录不存在。");
  transact(app, auth.session.id, () => {
    app.db.prepare("DELETE FROM installations WHERE id = ?").run(row.id);
    recordAudit(app, {
      workspaceId: row.workspace_id,
      actorId: auth.user.id,
      action: "installation.removed",
      entity: "installation",
      entityId: row.id,
    });
  });
  return noContent();
}

export function registerReleaseRoutes(router: Router, app: App): void {
  router.add("GET", "/team-playbooks/:id/releases", (ctx) => listReleases(app, ctx));
  router.add("POST", "/team-playbooks/:id/rollback", (ctx) => rollback(app, ctx));
  router.add("GET", "/artifacts/:playbookId/:releaseId/:target", (ctx) => getArtifact(app, ctx));
  router.add("GET", "/installations", (ctx) => listInstallations(app, ctx));
  router.add("POST", "/installations", (ctx) => install(app, ctx));
  router.add("DELETE", "/installations/:id", (ctx) => uninstall(app, ctx));
}
