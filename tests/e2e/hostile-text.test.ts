// Hostile text from the service in the real app: markup, event handlers,
// script links, very long lines, direction marks and a lone surrogate half in
// item titles, bodies and tags and in a Team's name. Nothing may run, nothing
// may push the page sideways, and every text reads back as the service holds it.
import { describe, expect, it } from "vitest";

import { hostCall } from "./support/desktop";
import { AppPage, until } from "./support/page";
import { asDemo as demoRequest, demoPersonalWorkspaceId } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const PWN = "window.__pwned = (window.__pwned || 0) + 1";
const TITLES = [
  `<script>${PWN}</script>`,
  `<img src=x onerror="${PWN}">`,
  `javascript:${PWN}`,
  `"><svg onload="${PWN}">`,
  "\u202Eevil.exe\u202C and \u200Fمرحبا\u200E mixed",
  "broken \uD800 half",
  "W".repeat(160),
];
const BODY = `<iframe src="javascript:${PWN}"></iframe>\n${"x".repeat(6000)}\n{{<b>变量</b>}}`;
const TEAM_NAME = `<img src=x onerror="${PWN}">团队`;

const suite = useSignedInApp(seedHostileText);
// The titles as the service holds them (it stores a lone surrogate half as
// replacement characters), in the order of TITLES.
let heldTitles: string[] = [];
const page = new AppPage(() => suite.running);

const asDemo = (method: string, path: string, body?: unknown) => demoRequest(suite.service, method, path, body);

// Hostile items in the demo account's personal workspace, and a Team with a hostile name.
async function seedHostileText(): Promise<void> {
  const personalId = await demoPersonalWorkspaceId(suite.service);
  for (const title of TITLES) {
    await asDemo("POST", "/playbooks", {
      workspace_id: personalId,
      kind: "prompt",
      title,
      description: `<a href="javascript:${PWN}">说明</a>`,
      body: BODY,
      tags: ["<b>tag</b>", `" onmouseover="${PWN}`],
    });
  }
  const held = (await asDemo("GET", `/playbooks?workspace_id=${personalId}`)).items as { title: string }[];
  heldTitles = TITLES.map((title, index) => held.find((item) => item.title.startsWith(title.slice(0, 6)))?.title ?? `missing ${index}`);
  await asDemo("POST", "/teams", { name: TEAM_NAME });
}

// What would show that hostile text became markup or ran, and whether the
// page is wider than the window.
function inspect(): Promise<{ ran: number; elements: string[]; overflow: number }> {
  return suite.running.app.execute(`
    const app = document.getElementById("app");
    const elements = [...app.querySelectorAll("script, iframe, img:not([src^='/assets/']), a[href^='javascript']")]
      .map((element) => element.outerHTML.slice(0, 80));
    for (const element of app.querySelectorAll("*")) {
      if ([...element.attributes].some((attribute) => attribute.name.startsWith("on"))) elements.push(element.outerHTML.slice(0, 80));
    }
    const root = document.documentElement;
    return { ran: window.__pwned || 0, elements, overflow: root.scrollWidth - root.clientWidth };`);
}

const CLEAN = { ran: 0, elements: [], overflow: 0 };

describe("hostile text from the service", () => {
  it("reads back in the launcher exactly as the service holds it, and changes nothing on the page", async () => {
    await page.clickControl('.topbar-nav-button[data-view="launcher"]');
    await page.waitForView("launcher");
    const expected = heldTitles;
    // Every title but the broken one is held exactly as written.
    expect(heldTitles.filter((title, index) => title !== TITLES[index])).toHaveLength(1);
    await until("the hostile items", async () => {
      const shown = await page.texts(".launcher-result .resource-title");
      return expected.every((title) => shown.includes(title)) ? true : undefined;
    });
    expect(await inspect()).toEqual(CLEAN);
  });

  it("opens each hostile item with its body and tags intact and inert", async () => {
    for (const [index, title] of heldTitles.entries()) {
      await page.clickControl('.topbar-nav-button[data-view="launcher"]');
      await page.waitForView("launcher");
      const id = await suite.running.app.execute<string>(
        `return [...document.querySelectorAll(".launcher-result")]
           .find((row) => row.querySelector(".resource-title").textContent === arguments[0]).dataset.id`,
        title,
      );
      await page.clickControl(`.launcher-result[data-id="${id}"]`);
      await page.clickControl('.launcher-detail [data-action="open-detail"]');
      await page.waitForView("detail");
      expect(await page.texts("#detail-title"), `item ${index}`).toEqual([title]);
      expect(await suite.running.app.execute<string>(`return document.querySelector("pre.template-body").textContent`)).toContain(
        "x".repeat(6000),
      );
      expect(await inspect(), `item ${index}`).toEqual(CLEAN);
    }
  });

  // Texts cross the bridge unescaped, measured in UTF-16 code units: a NUL
  // must not end one, a line feed must not end the header early, and an
  // astral character (two units) or a lone surrogate half (which has no
  // UTF-8 form and arrives as U+FFFD) must not shift the next text.
  it("carries texts with NUL, line feeds, astral characters and a lone surrogate half through the bridge", async () => {
    const { app } = suite.running;
    const account = "bridge-\u{1F600}-check";
    for (const [value, held] of [
      ["a\nb", "a\nb"],
      ["c\u{1F600}d", "c\u{1F600}d"],
      ["x\uD800y", "x\uFFFDy"],
      ["n\u0000m", "n\u0000m"],
    ]) {
      expect(await hostCall(app, "desktop_keychain_set", { account, value }), JSON.stringify(value)).toEqual({ ok: null });
      expect(await hostCall(app, "desktop_keychain_get", { account }), JSON.stringify(value)).toEqual({ ok: held });
    }
  });

  // A long text crosses in pieces of 32,768 code units: astral characters
  // where a piece would end, and on either side of it, arrive whole.
  it("carries a long text with astral characters at its piece boundaries through the bridge", async () => {
    const { app } = suite.running;
    const workspaceId = "bridge-pieces";
    const record = { id: "bridge-pieces-item", workspace_id: workspaceId, version: 1, updated_at: "2026-01-01T00:00:00Z", body: "" };
    const opening = JSON.stringify(record).indexOf('""') + 1;
    let body = "";
    for (const boundary of [32768, 65535, 98304]) {
      body += "x".repeat(boundary - 1 - opening - body.length) + "\u{1F600}";
    }
    body += "\u{1F600}".repeat(40000);
    const playbookJson = JSON.stringify({ ...record, body });
    expect(playbookJson.codePointAt(32767)).toBe(0x1f600);
    expect(await hostCall(app, "local_db_upsert_playbook", { playbookJson })).toEqual({ ok: null });
    const listed = await hostCall(app, "local_db_list_playbooks");
    const stored = (JSON.parse((listed as { ok: string }).ok) as { id: string; body: string }[]).find(
      (item) => item.id === record.id,
    );
    expect(stored?.body === body, "the body read back").toBe(true);
    expect(await hostCall(app, "local_db_delete_playbook", { workspaceId, entityId: record.id })).toEqual({ ok: null });
  });

  // The page script posts [header, text, …]; a page that posts anything else
  // straight to the handler gets the bridge's refusal, not a crash or a call.
  it("refuses a message that is not an array of texts", async () => {
    const header = JSON.stringify({ command: "desktop_keychain_get", args: {}, texts: [["account", 1]] });
    for (const message of [`${header}\na`, [header, 5], [], { 0: header, length: 2 }]) {
      const answer = await suite.running.app.executeAsync<string>(
        "return await window.webkit.messageHandlers.lumenoHost.postMessage(args[0]);",
        message,
      );
      expect(answer, JSON.stringify(message)).toBe('{"error":"invalid bridge message"}');
    }
  });

  it("shows a hostile Team name as text on the home, Teams and launcher views", async () => {
    await page.clickControl('.topbar-nav-button[data-view="teams"]');
    await page.waitForView("teams");
    await until("the hostile Team", async () => ((await page.texts(".team-card .team-name")).includes(TEAM_NAME) ? true : undefined));
    await suite.running.app.execute(
      `[...document.querySelectorAll(".team-card")].find((card) => card.textContent.includes(arguments[0])).click()`,
      TEAM_NAME,
    );
    await until("the open Team", async () => ((await page.texts("#team-workspace-title"))[0] === TEAM_NAME ? true : undefined));
    expect(await inspect()).toEqual(CLEAN);
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");
    expect(await inspect()).toEqual(CLEAN);
  });
});
