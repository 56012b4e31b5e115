// A library the app can only partly store: one item on the service is larger
// than this device keeps. The rest still arrives, and the user is told which
// item stayed behind.
import { describe, expect, it } from "vitest";

import { DEMO_EMAIL } from "../../devserver/src/seed";
import { AppPage, until } from "./support/page";
import { requestAs } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const TITLES = ["晨会纪要", "周报模板", "客户回信"];
const OVERSIZED_TITLE = "超长资料汇编";
// 110,000 characters of three bytes each: within the service's 200,000
// characters, past the 300,000 bytes the app stores.
const OVERSIZED_BODY = "长".repeat(110_000);

const suite = useSignedInApp(seedLibrary);
const page = new AppPage(() => suite.running);

async function asDemo(method: string, path: string, body?: unknown): Promise<Record<string, unknown>> {
  const answer = await requestAs(suite.service, DEMO_EMAIL, method, path, body);
  const payload = (await answer.json()) as Record<string, unknown>;
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${JSON.stringify(payload)}`);
  return payload;
}

async function seedLibrary(): Promise<void> {
  const status = await asDemo("GET", "/sync/status");
  const personal = (status.workspaces as { workspace_id: string; kind: string }[]).find((w) => w.kind === "personal")!;
  const create = (title: string, body: string) =>
    asDemo("POST", "/playbooks", { workspace_id: personal.workspace_id, kind: "prompt", title, body });
  await create(TITLES[0]!, "今天的要点");
  const oversized = await create(OVERSIZED_TITLE, OVERSIZED_BODY);
  for (const title of TITLES.slice(1)) await create(title, "正文");
  // The service holds it whole.
  const held = await asDemo("GET", `/playbooks/${String(oversized.id)}`);
  if (held.body !== OVERSIZED_BODY) throw new Error("the service did not keep the oversized item");
}

describe("an item larger than the app stores", () => {
  it("leaves it out, brings the rest of the library and names it in a notice", async () => {
    await page.waitForNotice("warning", `“${OVERSIZED_TITLE}”无法保存到本机，已跳过：超过本机可保存的大小（300,000 字节）。`);
    await page.clickControl('.topbar-nav-button[data-view="launcher"]');
    await page.waitForView("launcher");
    const shown = await until("the library", async () => {
      const titles = await page.texts(".launcher-result .resource-title");
      return TITLES.every((title) => titles.includes(title)) ? titles : undefined;
    });
    expect(shown).not.toContain(OVERSIZED_TITLE);
    expect(await page.texts(".save-status.synced")).not.toEqual([]);
  });
});
