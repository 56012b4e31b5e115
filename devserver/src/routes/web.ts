// The service's web root. Invitation links point here ("/#/join?invite=…");
// the page shows the token to paste into the desktop app's Teams view.
import { html, page, pickLanguage } from "../html.js";
import type { Router } from "../http.js";

const TEXT = {
  zh: {
    title: "加入 Lumeno Team",
    lead: "复制下面的邀请 token，在 Lumeno 桌面端的 Team 页面粘贴并加入。",
    missing: "这个地址里没有邀请 token。请向 Team 管理员重新索取邀请链接。",
  },
  en: {
    title: "Join a Lumeno Team",
    lead: "Copy the invitation token below and paste it into the Teams view of the Lumeno desktop app.",
    missing: "This address holds no invitation token. Ask the Team's manager for a new invitation link.",
  },
} as const;

// The token lives in the fragment, which never reaches the server; the
// script reads it and shows it as text.
const SHOW_TOKEN = `
const params = new URLSearchParams(location.hash.replace(/^#\\/join\\??/, ""));
const token = (params.get("invite") || "").trim();
if (token) {
  document.getElementById("token").textContent = token;
  document.getElementById("invite").hidden = false;
  document.getElementById("missing").hidden = true;
}`;

export function registerWebRoutes(router: Router): void {
  router.add("GET", "/", (ctx) => {
    const lang = pickLanguage(ctx.header("accept-language"));
    const t = TEXT[lang];
    return page(
      200,
      lang,
      t.title,
      html`<h1>${t.title}</h1>
        <div id="invite" hidden>
          <p>${t.lead}</p>
          <code id="token"></code>
        </div>
        <p id="missing">${t.missing}</p>`,
      SHOW_TOKEN,
    );
  });
}
