// Controls for tests and for the developer, mounted under /__dev/ only when
// the service is started with dev controls on. They bypass sign-in: never
// enable them on a service that others can reach.
import type { App } from "../app.js";
import { transact } from "../changes.js";
import { markEmailVerified } from "../email-links.js";
import type { LiveEvent } from "../events.js";
import { html, page, pickLanguage } from "../html.js";
import { ApiError, json, noContent, type RequestContext, type Router } from "../http.js";
import { listMail } from "../mail.js";
import { sha256Hex } from "../security.js";
import { revokeSession, revokeUserSessions } from "../sessions.js";
import { findUserByEmail } from "../users.js";
import { emailField, oneOf, textField } from "../validation.js";

function mailbox(app: App, ctx: RequestContext) {
  const items = listMail(app, ctx.query.get("to") ?? undefined);
  if (!(ctx.header("accept") ?? "").includes("text/html")) return json(200, { items });
  const lang = pickLanguage(ctx.header("accept-language"));
  return page(
    200,
    lang,
    "Dev mailbox",
    html`<h1>Dev mailbox</h1>
      ${items.length ? "" : html`<p>No mail yet.</p>`}${items.map(
        (mail) =>
          html`<p>
            <strong>${mail.subject}</strong><br />${mail.to} · ${mail.created_at}<br /><a href="${mail.link}"
              >${mail.link}</a
            >
          </p>`,
      )}`,
  );
}

function sessionIdOf(app: App, accessToken: string): string {
  const row = app.db.prepare("SELECT id FROM sessions WHERE token_hash = ?").get(sha256Hex(accessToken)) as
    { id: string } | undefined;
  if (!row) throw new ApiError(404, "SESSION_NOT_FOUND", "会话不存在。");
  return row.id;
}

// Sends an event as the service would: `sync` and `workspace_revoked` to the
// members of the workspace (or only to `user_id`), `auth_revoked` to the user.
async function triggerEvent(app: App, ctx: RequestContext) {
  const body = await ctx.readJson();
  const type = oneOf(body.type, "type", ["sync", "workspace_revoked", "auth_revoked"] as const);
  const userId = body.user_id === undefined ? undefined : textField(body, "user_id", { max: 128 });
  if (type === "auth_revoked") {
    if (!userId) throw new ApiError(400, "VALIDATION_FAILED", "auth_revoked 需要 user_id。", { field: "user_id" });
    app.hub.sendToUser(userId, { type });
    return noContent();
  }
  const workspaceId = textField(body, "workspace_id", { max: 128 });
  const event: LiveEvent = { type, workspace_id: workspaceId };
  if (userId) app.hub.sendToUser(userId, event);
  else app.hub.sendToWorkspace(workspaceId, event);
  return noContent();
}

async function revokeSessions(app: App, ctx: RequestContext) {
  const body = await ctx.readJson();
  transact(app, undefined, (changes) => {
    if (typeof body.access_token === "string") {
      revokeSession(app, changes, sessionIdOf(app, body.access_token), "revoked_by_operator", true);
    } else {
      revokeUserSessions(app, changes, textField(body, "user_id", { max: 128 }), "revoked_by_operator");
    }
  });
  return noContent();
}

// Lets the token's access time run out now, as if its lifetime had passed.
async function expireSession(app: App, ctx: RequestContext) {
  const token = textField(await ctx.readJson(), "access_token", { max: 512 });
  app.db.prepare("UPDATE sessions SET expires_at = ? WHERE id = ?").run(app.now(), sessionIdOf(app, token));
  return noContent();
}

async function verifyEmail(app: App, ctx: RequestContext) {
  const user = findUserByEmail(app, emailField(await ctx.readJson()));
  if (!user) throw new ApiError(404, "USER_NOT_FOUND", "账号不存在。");
  markEmailVerified(app, user.id);
  return noContent();
}

export function registerDevRoutes(router: Router, app: App): void {
  router.add("GET", "/mail", (ctx) => mailbox(app, ctx));
  router.add("POST", "/events", (ctx) => triggerEvent(app, ctx));
  router.add("POST", "/sessions/revoke", (ctx) => revokeSessions(app, ctx));
  router.add("POST", "/sessions/expire", (ctx) => expireSession(app, ctx));
  router.add("POST", "/verify-email", (ctx) => verifyEmail(app, ctx));
  router.add("GET", "/faults", () => json(200, app.faults.settings));
  router.add("PUT", "/faults", async (ctx) => json(200, app.faults.update(await ctx.readJson())));
}
