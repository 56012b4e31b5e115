// Library items online: list and read, create and edit (honouring If-Match),
// delete, and share a copy into a Team after a check for sensitive content.
import { assertWritable, requireMember, requireTeam, type Membership } from "../access.js";
import type { App } from "../app.js";
import { recordAudit } from "../audit.js";
import { transact } from "../changes.js";
import { ApiError, json, noContent, type RequestContext, type Router } from "../http.js";
import {
  contentOf,
  createPlaybook,
  deletePlaybook,
  findPlaybook,
  matchesEtag,
  notFound,
  parseContent,
  playbookRecord,
  updatePlaybook,
  type PlaybookRow,
} from "../library.js";
import { findSensitiveContent } from "../sensitive.js";
import { authenticate, type Auth } from "../sessions.js";
import { oneOf, requiredParam, textField } from "../validation.js";

// The item and the caller's membership of its workspace; an item the caller
// cannot see is not found.
function readablePlaybook(app: App, auth: Auth, id: string): { row: PlaybookRow; membership: Membership } {
  const row = findPlaybook(app, id);
  if (!row || row.deleted_at) throw notFound();
  try {
    return { row, membership: requireMember(app, row.workspace_id, auth.user) };
  } catch {
    throw notFound();
  }
}

function withEtag(row: PlaybookRow, membership: Membership, status = 200) {
  return json(status, playbookRecord(row, membership.workspace.kind), { ETag: row.etag });
}

function assertIfMatch(ctx: RequestContext, row: PlaybookRow, membership: Membership): void {
  const ifMatch = ctx.header("if-match");
  if (ifMatch !== undefined && !matchesEtag(ifMatch, row.etag)) {
    throw new ApiError(412, "PRECONDITION_FAILED", "内容已被其他人修改，请刷新后重试。", {
      current: playbookRecord(row, membership.workspace.kind),
    });
  }
}

function listPlaybooks(app: App, ctx: RequestContext) {
  const { user } = authenticate(app, ctx);
  const membership = requireMember(app, requiredParam(ctx.query, "workspace_id"), user);
  // Every save publishes at once, so there are never drafts to include; the
  // parameter is still checked so that a wrong value is noticed.
  const includeDrafts = ctx.query.get("include_drafts");
  if (includeDrafts !== null) oneOf(includeDrafts, "include_drafts", ["true", "false"] as const);
  const rows = app.db
    .prepare("SELECT * FROM playbooks WHERE workspace_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC, id")
    .all(membership.workspace.id) as PlaybookRow[];
  return json(200, { items: rows.map((row) => playbookRecord(row, membership.workspace.kind)) });
}

async function createItem(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  const body = await ctx.readJson();
  const membership = requireMember(app, textField(body, "workspace_id", { max: 128 }), auth.user);
  assertWritable(membership.workspace);
  const content = parseContent(body, "prompt");
  const row = transact(app, auth.session.id, (changes) => {
    const created = createPlaybook(app, changes, { workspace: membership.workspace, content, actorId: auth.user.id });
    if (membership.workspace.kind === "team") {
      recordAudit(app, {
        workspaceId: membership.workspace.id,
        actorId: auth.user.id,
        action: "playbook.published",
        entity: "playbook",
        entityId: created.id,
        details: { version: created.version },
      });
    }
    return created;
  });
  return withEtag(row, membership, 201);
}

async function editItem(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  // The body is read first: from here on nothing waits, so the checked version is the one replaced.
  const body = await ctx.readJson();
  const { row, membership } = readablePlaybook(app, auth, ctx.params.id!);
  assertWritable(membership.workspace);
  assertIfMatch(ctx, row, membership);
  // Fields left out keep their value; the kind of an item never changes.
  const content = parseContent({ ...contentOf(row), ...body, kind: row.kind }, row.kind);
  const updated = transact(app, auth.session.id, (changes) => {
    const next = updatePlaybook(app, changes, row, { workspace: membership.workspace, content, actorId: auth.user.id });
    if (membership.workspace.kind === "team") {
      recordAudit(app, {
        workspaceId: membership.workspace.id,
        actorId: auth.user.id,
        action: "playbook.updated",
        entity: "playbook",
        entityId: row.id,
        details: { version: next.version },
      });
    }
    return next;
  });
  return withEtag(updated, membership);
}

function deleteItem(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  const { row, membership } = readablePlaybook(app, auth, ctx.params.id!);
  assertWritable(membership.workspace);
  assertIfMatch(ctx, row, membership);
  transact(app, auth.session.id, (changes) => {
    deletePlaybook(app, changes, row);
    if (membership.workspace.kind === "team") {
      recordAudit(app, {
        workspaceId: membership.workspace.id,
        actorId: auth.user.id,
        action: "playbook.deleted",
        entity: "playbook",
        entityId: row.id,
      });
    }
  });
  return noContent();
}

// Publishes a copy of the item in the Team. Text that looks like a credential
// needs the sharer's explicit confirmation.
async function copyToTeam(app: App, ctx: RequestContext) {
  const auth = authenticate(app, ctx);
  const body = await ctx.readJson();
  const { row } = readablePlaybook(app, auth, ctx.params.id!);
  const team = requireTeam(app, textField(body, "team_id", { max: 128 }), auth.user);
  assertWritable(team.workspace);
  const confirmed = body.confirm_sensitive === true;
  const findings = findSensitiveContent(row.title, row.description, row.body);
  if (findings.length && !confirmed) {
    throw new ApiError(422, "SENSITIVE_REVIEW_REQUIRED", "检测到可能的敏感内容，请确认后再共享。", { findings });
  }
  const copy = transact(app, auth.session.id, (changes) => {
    const created = createPlaybook(app, changes, {
      workspace: team.workspace,
      content: contentOf(row),
      actorId: auth.user.id,
      note: "Shared from a personal workspace",
    });
    recordAudit(app, {
      workspaceId: team.workspace.id,
      actorId: auth.user.id,
      action: "playbook.shared",
      entity: "playbook",
      entityId: created.id,
      details: { source_playbook_id: row.id, sensitive_confirmed: findings.length > 0 },
    });
    return created;
  });
  return json(201, { type: "published", playbook: playbookRecord(copy, "team"), release_id: copy.latest_release_id });
}

export function registerPlaybookRoutes(router: Router, app: App): void {
  router.add("GET", "/playbooks", (ctx) => listPlaybooks(app, ctx));
  router.add("POST", "/playbooks", (ctx) => createItem(app, ctx));
  router.add("GET", "/playbooks/:id", (ctx) => {
    const { row, membership } = readablePlaybook(app, authenticate(app, ctx), ctx.params.id!);
    return withEtag(row, membership);
  });
  router.add("PATCH", "/playbooks/:id", (ctx) => editItem(app, ctx));
  router.add("DELETE", "/playbooks/:id", (ctx) => deleteItem(app, ctx));
  router.add("POST", "/playbooks/:id/copy-to-team", (ctx) => copyToTeam(app, ctx));
}
