import { requireMember } from "../access.js";
import type { App } from "../app.js";
import { listAudit } from "../audit.js";
import { json, type Router } from "../http.js";
import { authenticate } from "../sessions.js";
import { integerParam, requiredParam } from "../validation.js";

export function registerAuditRoutes(router: Router, app: App): void {
  router.add("GET", "/audit", (ctx) => {
    const { user } = authenticate(app, ctx);
    const { workspace } = requireMember(app, requiredParam(ctx.query, "workspace_id"), user);
    const limit = integerParam(ctx.query.get("limit"), "limit", 1, 200, 100);
    return json(200, { items: listAudit(app, workspace.id, limit) });
  });
}
