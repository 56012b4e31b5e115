// A library the app can only partly store: one item on the service is larger
// than this device keeps. The rest still arrives, and the user is told which
// item stayed behind.
import { describe, expect, it } from "vitest";

import { AppPage, until } from "./support/page";
import { asDemo as demoRequest, demoPersonalWorkspaceId } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const TITLES = ["晨会纪要", "周报模板", "客户回信"];
const OVERSIZED_TITLE = "超长资料汇编";
// 110,000 characters of three bytes each: within the service's 200,000
// characters, past the 300,000 bytes the app stores.
const OVERSIZED_BODY = "长".repeat(110_000);

const suite = useSignedInApp(seedLibrary);
const page = new AppPage(() => suite.running);

const asDemo = (method: string, path: string, body?: unknown) => demoRequest(suite.service, method, path, body);

async function seedLibrary(): Promise<void> {
  const personalId = await demoPersonalWorkspaceId(suite.service);
  const create = (title: string, body: string) =>
    asDemo("POST", "/playbooks", { workspace_id: personalId, kind: "prompt", title, body });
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
