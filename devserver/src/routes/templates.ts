// The public template catalog: no credentials, cacheable, with an ETag so
// clients can revalidate cheaply.
import { catalogEntries } from "../catalog.js";
import { json, type Router } from "../http.js";
import { sha256Hex } from "../security.js";

export function registerTemplateRoutes(router: Router): void {
  const body = { items: catalogEntries() };
  const etag = `"${sha256Hex(JSON.stringify(body)).slice(0, 16)}"`;
  router.add("GET", "/templates", (ctx) => {
    const headers = { ETag: etag, "Cache-Control": "public, max-age=300" };
    if (ctx.header("if-none-match") === etag) return { status: 304, headers, body: "" };
    return json(200, body, headers);
  });
}
