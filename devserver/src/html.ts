// Markup for the service's own web pages. Every interpolated value is
// escaped unless it is markup built by this same template tag.
import { randomToken } from "./security.js";
import type { Reply } from "./http.js";

export class SafeHtml {
  constructor(readonly markup: string) {}
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function render(value: unknown): string {
  if (value instanceof SafeHtml) return value.markup;
  if (Array.isArray(value)) return value.map(render).join("");
  if (value === undefined || value === null || value === false) return "";
  return escapeHtml(String(value));
}

export function html(strings: TemplateStringsArray, ...values: unknown[]): SafeHtml {
  return new SafeHtml(strings.reduce((out, part, i) => out + render(values[i - 1]) + part));
}

export type Lang = "zh" | "en";

// The page language: the first of the browser's preferred languages that we
// have, English otherwise.
export function pickLanguage(acceptLanguage: string | undefined): Lang {
  const tags = (acceptLanguage ?? "")
    .split(",")
    .map((entry) => {
      const [tag = "", ...params] = entry.trim().split(";");
      const q = params.map((p) => /^\s*q=([\d.]+)/.exec(p)?.[1]).find(Boolean);
      return { tag: tag.toLowerCase(), q: q ? Number(q) : 1 };
    })
    .filter((entry) => entry.tag && entry.q > 0)
    .sort((a, b) => b.q - a.q);
  for (const { tag } of tags) {
    if (tag.startsWith("zh")) return "zh";
    if (tag.startsWith("en")) return "en";
  }
  return "en";
}

const STYLE = `
body{font:15px/1.5 system-ui,-apple-system,"Segoe UI","Microsoft YaHei","WenQuanYi Micro Hei",sans-serif;
background:#f4f5f7;color:#1d2433;margin:0;display:flex;min-height:100vh;align-items:center;justify-content:center}
main{background:#fff;border-radius:12px;box-shadow:0 4px 24px rgba(20,30,60,.08);padding:32px;width:min(380px,90vw)}
h1{font-size:20px;margin:0 0 8px}p{margin:0 0 16px;color:#4a5468}
label{display:block;font-weight:600;margin:12px 0 4px}
input{box-sizing:border-box;width:100%;padding:9px 10px;border:1px solid #c9cfdb;border-radius:8px;font:inherit}
button{margin-top:18px;padding:9px 16px;border-radius:8px;border:0;background:#3357d6;color:#fff;font:inherit;cursor:pointer}
button.secondary{background:#e8ebf2;color:#1d2433;margin-left:8px}
.error{background:#fdecec;color:#a12828;padding:8px 10px;border-radius:8px}
.notice{background:#eef6ee;color:#24662b;padding:8px 10px;border-radius:8px}
code{display:block;word-break:break-all;background:#f0f2f6;padding:10px;border-radius:8px}
a{color:#3357d6}`;

export function page(status: number, lang: Lang, title: string, content: SafeHtml, script?: string): Reply {
  const nonce = randomToken(16);
  const markup = html`<!doctype html>
    <html lang="${lang === "zh" ? "zh-CN" : "en"}">
      <head>
        <meta charset="utf-8" />
        <meta name="viewport" content="width=device-width,initial-scale=1" />
        <title>${title}</title>
        <style>
          ${new SafeHtml(STYLE)}
        </style>
      </head>
      <body>
        <main>${content}</main>
        ${
          script
            ? html`<script nonce="${nonce}">
                ${new SafeHtml(script)};
              </script>`
            : ""
        }
      </body>
    </html>`;
  return {
    status,
    headers: {
      "Content-Type": "text/html; charset=utf-8",
      "Cache-Control": "no-store",
      // Form posts end in a redirect to the desktop app's loopback listener,
      // which form-action must allow.
      "Content-Security-Policy":
        "default-src 'none'; style-src 'unsafe-inline'; " +
        `script-src 'nonce-${nonce}'; ` +
        "form-action 'self' http://127.0.0.1:* http://localhost:* http://[::1]:*; " +
        "frame-ancestors 'none'; base-uri 'none'",
      "X-Content-Type-Options": "nosniff",
      // One-time tokens travel in these pages' addresses; never pass them on.
      "Referrer-Policy": "no-referrer",
    },
    body: markup.markup,
  };
}
