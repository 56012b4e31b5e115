// Curating one's own library in the real app: an item is created, edited,
// starred, deleted, brought back and deleted again, and after each step the
// service's snapshot says what the screen says.
import { describe, expect, it } from "vitest";

import { AppPage, until } from "./support/page";
import { asDemo as demoRequest, demoPersonalWorkspaceId } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const suite = useSignedInApp();
const page = new AppPage(() => suite.running);
const asDemo = (method: string, path: string, body?: unknown) => demoRequest(suite.service, method, path, body);

interface ServiceItem {
  id: string;
  title: string;
  version: number;
  favorite: boolean;
}

async function serviceItems(): Promise<ServiceItem[]> {
  const workspaceId = await demoPersonalWorkspaceId(suite.service);
  const snapshot = await asDemo("GET", `/sync/bootstrap?workspace_id=${encodeURIComponent(workspaceId)}`);
  return snapshot.items as ServiceItem[];
}

// Waits until the service's snapshot holds the item as `expected` says
// (null: not at all).
async function serviceHas(title: string, expected: Partial<ServiceItem> | null): Promise<ServiceItem | null> {
  return until(`the service's snapshot for ${title}`, async () => {
    const found = (await serviceItems()).find((item) => item.title === title) ?? null;
    if (expected === null) return found === null ? null : undefined;
    return found && Object.entries(expected).every(([key, value]) => found[key as keyof ServiceItem] === value) ? found : undefined;
  }) as Promise<ServiceItem | null>;
}

async function launcherTitles(): Promise<string[]> {
  await page.clickControl('.topbar-nav-button[data-view="launcher"]');
  await page.waitForView("launcher");
  return page.texts(".launcher-result .resource-title");
}

// Home lists the items used or changed last; a row opens its item.
async function openItem(id: string): Promise<void> {
  await page.clickControl('.topbar-nav-button[data-view="home"]');
  await page.waitForView("home");
  await page.clickControl(`[data-action="select-resource"][data-id="${id}"]`);
  await page.waitForView("detail");
}

describe("curating the personal library", () => {
  it("creates, edits, stars, deletes, undoes and deletes again, the service agreeing at each step", async () => {
    await page.waitForView("home");
    await page.clickControl('[data-action="open-create"]');
    await page.waitForView("create");
    await page.fillField("#create-body", "给 {{客户}} 写一封回信");
    await page.fillField("#create-title-input", "客户回信");
    await page.clickControl('#create-form button[type="submit"]');
    await page.waitForView("detail");
    const created = (await serviceHas("客户回信", {}))!;
    expect(await launcherTitles()).toContain("客户回信");

    // Edit the title: the next version on the service.
    await openItem(created.id);
    await page.clickControl('[data-action="edit-resource"]');
    await page.waitForView("create");
    expect(await page.texts("#create-title")).toEqual(["编辑内容"]);
    await page.fillField("#create-title-input", "客户回信（正式）");
    await page.clickControl('#create-form button[type="submit"]');
    await page.waitForView("detail");
    expect(await page.texts("#detail-title")).toEqual(["客户回信（正式）"]);
    await serviceHas("客户回信（正式）", { id: created.id, version: created.version + 1 });

    // Star it: shown among the favourites, flagged on the service, no new version.
    await page.clickControl('.detail-page [data-action="toggle-favorite"]');
    await until("the pressed star", async () =>
      (await page.texts('.detail-page [data-action="toggle-favorite"][aria-pressed="true"]')).length === 1 ? true : undefined,
    );
    await serviceHas("客户回信（正式）", { favorite: true, version: created.version + 1 });
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");
    expect(await page.texts(".favorite-card .resource-title")).toContain("客户回信（正式）");

    // Delete, then undo within the window: back on screen, never gone from the service.
    await openItem(created.id);
    await page.clickAndConfirm('[data-action="delete-resource"]', "删除“客户回信（正式）”？删除后 5 秒内可以撤销。");
    await until("the undo control", async () => ((await page.texts(".notice-action")).length === 1 ? true : undefined));
    expect(await page.texts(".resource-title")).not.toContain("客户回信（正式）");
    await page.clickControl(".notice-action");
    await page.waitForNotice("success", "已撤销删除。");
    expect(await launcherTitles()).toContain("客户回信（正式）");
    await serviceHas("客户回信（正式）", { id: created.id, favorite: true });

    // Delete for good: gone from the screen, and from the service once the window has closed.
    await openItem(created.id);
    await page.clickAndConfirm('[data-action="delete-resource"]', "删除“客户回信（正式）”？删除后 5 秒内可以撤销。");
    await page.waitForNotice("success", "已删除“客户回信（正式）”。");
    await serviceHas("客户回信（正式）", null);
    expect(await launcherTitles()).not.toContain("客户回信（正式）");
  });
});
