// The Teams view in the real app, signed in to the reference service as the
// demo owner: creating a Team, inviting the teammate (who joins over the
// service's HTTP API), publishing, editing and restoring an item, installing
// a release artifact, going back to a Team's tab, and the locked page.
import { describe, expect, it } from "vitest";

import { DEMO_EMAIL, TEAMMATE_EMAIL } from "../../devserver/src/seed";
import { press } from "./support/desktop";
import { AppPage, until } from "./support/page";
import { requestAs } from "./support/signed-in-app";
import { useSignedInApp } from "./support/suite";

const suite = useSignedInApp();
const page = new AppPage(() => suite.running);
const TEAM_NAME = "周报小组";
const ITEM_TITLE = "周报模板";

function execute<T>(script: string, ...args: unknown[]): Promise<T> {
  return suite.running.app.execute<T>(script, ...args);
}

async function waitForText(selector: string, expected: string): Promise<void> {
  await until(`${expected} in ${selector}`, async () => ((await page.texts(selector)).includes(expected) ? true : undefined));
}

// The id of the Team item titled `title`, from its row's controls.
function teamItemId(title: string): Promise<string> {
  return until(`the row of ${title}`, () =>
    execute<string | null>(
      `const row = [...document.querySelectorAll(".team-resource-row")]
         .find((row) => row.querySelector(".resource-title").textContent === arguments[0]);
       return row ? row.querySelector('[data-action="edit-team-resource"]').dataset.id : null;`,
      title,
    ).then((id) => id ?? undefined),
  );
}

async function openTeamsView(): Promise<void> {
  await page.clickControl('.topbar-nav-button[data-view="teams"]');
  await page.waitForView("teams");
}

async function showReleases(itemId: string): Promise<void> {
  if ((await page.texts(".team-release")).length > 0) return;
  await page.clickControl(`[data-action="load-team-releases"][data-id="${itemId}"]`);
  await until("the release lines", async () => ((await page.texts(".team-release")).length > 0 ? true : undefined));
}

describe("the Teams view", () => {
  it("creates a Team from the disclosure next to the seeded one and opens it", async () => {
    await openTeamsView();
    await waitForText(".team-card .team-name", "演示团队");
    expect(await execute<boolean>(`return document.querySelector("details.team-entry-disclosure").open`)).toBe(false);
    await page.clickControl("details.team-entry-disclosure > summary");
    await page.fillField("#team-create-name", TEAM_NAME);
    await page.clickControl('#team-create-form button[type="submit"]');
    await page.waitForNotice("success", `已创建 Team「${TEAM_NAME}」，现在可以邀请成员。`);
    expect(await page.texts("#team-workspace-title")).toEqual([TEAM_NAME]);
    expect(await page.texts(".team-card.selected .team-card-meta")).toEqual(["1 位成员 · 所有者"]);
    expect(await page.texts(".team-tab.active")).toEqual(["内容 0"]);
  });

  it("creates an invitation whose token lets the teammate join", async () => {
    await page.clickControl('[data-action="create-team-invitation"]');
    await page.waitForNotice("success", "邀请链接已创建。分享给成员后，对方登录即可自动加入 Team。");
    const [link] = await page.texts(".team-invitation-card code");
    const token = new URLSearchParams(new URL(link!).hash.replace(/^#\/join\?/, "")).get("invite");
    expect(token).toBeTruthy();

    const joined = await requestAs(suite.service, TEAMMATE_EMAIL, "POST", `/invitations/${encodeURIComponent(token!)}/accept`);
    expect(joined.status).toBe(200);

    // Opening the Team again reads its members afresh.
    await page.clickControl(".team-card.selected");
    await page.clickControl('[data-action="set-team-tab"][data-tab="members"]');
    await waitForText(".member-row small", TEAMMATE_EMAIL);
    const teammateRow = `[...document.querySelectorAll(".member-row")].find((row) => row.textContent.includes(arguments[0]))`;
    expect(
      await execute<string[]>(`return [...${teammateRow}.querySelectorAll(".member-controls button")].map((b) => b.textContent)`, TEAMMATE_EMAIL),
    ).toEqual(["移除", "转移所有权"]);
    expect(await page.texts(".team-tab.active")).toEqual(["成员 2"]);
  });

  it("publishes an item, edits it to v2, and restores v1 with its source shown", async () => {
    await page.clickControl('[data-action="open-team-composer"]');
    await page.fillField("#team-content-title", ITEM_TITLE);
    await page.fillField("#team-content-body", "本周完成：{{事项}}");
    await page.clickControl('#team-content-form button[type="submit"]');
    await page.waitForNotice("success", "已发布 Team 内容，成员现在可以同步使用。");
    const itemId = await teamItemId(ITEM_TITLE);
    expect(await page.texts(".team-resource-row .badge.green")).toEqual(["已发布 v1"]);
    expect(await execute<boolean>(`return !!document.querySelector("#team-content-form")`)).toBe(false);

    await page.clickControl(`[data-action="edit-team-resource"][data-id="${itemId}"]`);
    await until("the title in focus", async () => ((await page.focusedId()) === "team-content-title" ? true : undefined));
    expect(await page.fieldValue("#team-content-body")).toBe("本周完成：{{事项}}");
    await page.fillField("#team-content-body", "本周完成并复盘：{{事项}}");
    await page.clickControl('#team-content-form button[type="submit"]');
    await page.waitForNotice("success", "已编辑并发布 Team 新版本。");
    await waitForText(".team-resource-row .badge.green", "已发布 v2");

    await showReleases(itemId);
    const lines = await page.texts(".team-release strong");
    expect(lines.map((line) => line.split(" · ")[0])).toEqual(["v2", "v1"]);
    // Only the release the item is not at can be restored.
    const restorable = await execute<string[]>(
      `return [...document.querySelectorAll('[data-action="rollback-team-release"]')].map((button) => button.dataset.releaseId)`,
    );
    expect(restorable).toHaveLength(1);
    await page.clickAndConfirm(
      `[data-action="rollback-team-release"][data-release-id="${restorable[0]}"]`,
      "确认恢复此版本的正文与变量并立即发布？标题、描述和附件保持当前状态。",
    );
    await page.waitForNotice("success", "已恢复并重新发布所选 Team 版本。");
    await waitForText(".team-resource-row .badge.green", "已发布 v3");

    await showReleases(itemId);
    const restored = (await page.texts(".team-release strong"))[0]!;
    expect(restored.startsWith("v3 · ")).toBe(true);
    expect(restored.endsWith(` · 来源 ${restorable[0]!.slice(0, 8)}`)).toBe(true);
  });

  it("loads the current release's artifact, installs it after confirming, and lists the installation", async () => {
    const itemId = await teamItemId(ITEM_TITLE);
    const current = `.team-release:first-child`;
    await page.clickControl(`${current} [data-action="load-team-artifact"][data-id="${itemId}"]`);
    await until("the artifact line", async () => ((await page.texts(`${current} .release-artifact`)).length > 0 ? true : undefined));
    const [artifactLine] = await page.texts(`${current} .release-artifact`);
    expect(artifactLine).toMatch(/^Artifact ready · SHA [0-9a-f]{12}$/);
    await page.waitForNotice("success", `Artifact ready，SHA ${artifactLine!.slice(-12)}。`);

    await page.clickAndConfirm(`${current} [data-action="install-team-artifact"]`, "确认在当前设备安装 codex Artifact？");
    await page.waitForNotice("success", "Artifact 已安装并写入审计记录。");
    await page.clickControl('[data-action="set-team-tab"][data-tab="installations"]');
    await waitForText(".team-tab.active", "安装 1");
    expect(await page.texts(".team-row strong")).toEqual(["codex v3"]);
    expect(await page.texts(".team-row .badge")).toEqual(["installed"]);
  });

  it("returns from an opened Team item and from the launcher to the Team and the tab they came from", async () => {
    await page.clickControl('[data-action="set-team-tab"][data-tab="content"]');
    const itemId = await teamItemId(ITEM_TITLE);
    await page.clickControl(`[data-action="open-team-resource"][data-id="${itemId}"]`);
    await page.waitForView("detail");
    expect(await page.texts('[data-action="back-from-detail"]')).toEqual(["← 返回团队"]);
    await page.clickControl('[data-action="back-from-detail"]');
    await page.waitForView("teams");
    expect(await page.texts("#team-workspace-title")).toEqual([TEAM_NAME]);
    expect(await page.texts(".team-tab.active")).toEqual(["内容 1"]);

    await page.clickControl(`[data-action="open-team-resource"][data-id="${itemId}"]`);
    await page.waitForView("detail");
    page.focusApp();
    press("ctrl+k");
    await page.waitForView("launcher");
    press("Escape");
    await page.waitForView("teams");
    expect(await page.texts(".team-tab.active")).toEqual(["内容 1"]);

    await page.clickControl('[data-action="set-team-tab"][data-tab="members"]');
    press("ctrl+k");
    await page.waitForView("launcher");
    expect(await page.texts(".topbar-nav-button.active")).toEqual(["快捷搜索"]);
    press("Escape");
    await page.waitForView("teams");
    expect(await page.texts("#team-workspace-title")).toEqual([TEAM_NAME]);
    expect(await page.texts(".team-tab.active")).toEqual(["成员 2"]);
  });

  it("lays an open Team out within the window at 960 × 720 and 680 px wide, with screenshots", async () => {
    await page.clickControl('[data-action="set-team-tab"][data-tab="content"]');
    await showReleases(await teamItemId(ITEM_TITLE));
    for (const width of [960, 680]) {
      await suite.running.app.setWindowRect({ width, height: 720 });
      await page.clickControl('[data-action="set-team-tab"][data-tab="content"]');
      await page.settle();
      expect(await page.layoutProblems(), `Team content at ${width} px`).toEqual([]);
      page.screenshot(`views-teams-${width}`);
      await page.clickControl('[data-action="set-team-tab"][data-tab="members"]');
      await waitForText(".team-panel-heading h3", "成员");
      await execute(`document.querySelector(".team-workspace").scrollIntoView({ block: "start" })`);
      await page.settle();
      expect(await page.layoutProblems(), `Team members at ${width} px`).toEqual([]);
      page.screenshot(`views-teams-members-${width}`);
      await execute("window.scrollTo(0, 0)");
    }
    // The narrow window stacks the Team list over the workspace.
    const columns = await execute<string>(`return getComputedStyle(document.querySelector(".teams-layout")).gridTemplateColumns`);
    expect(columns.split(" ")).toHaveLength(1);
  });

  it("shows no Chinese fixed text in English", async () => {
    // The account's language comes from the service when the app starts.
    const chosen = await requestAs(suite.service, DEMO_EMAIL, "PATCH", "/me/preferences", { locale: "en-US" });
    expect(chosen.status).toBe(200);
    await suite.running.app.navigate("lumeno://app/index.html");
    await page.waitForView("home");
    await until("the English page", async () => ((await execute<string>("return document.documentElement.lang")) === "en-US" ? true : undefined));
    await openTeamsView();
    const teamId = await until("the Team card", () =>
      execute<string | null>(
        `const card = [...document.querySelectorAll(".team-card")].find((card) => card.textContent.includes(arguments[0]));
         return card ? card.dataset.id : null;`,
        TEAM_NAME,
      ).then((id) => id ?? undefined),
    );
    await page.clickControl(`.team-card[data-id="${teamId}"]`);
    await waitForText(".team-tab.active", "Content 1");
    await showReleases(await teamItemId(ITEM_TITLE));
    await page.clickControl('[data-action="open-team-composer"]');
    const leftovers: string[] = [];
    for (const tab of ["content", "members", "invitations", "installations", "audit"]) {
      await page.clickControl(`[data-action="set-team-tab"][data-tab="${tab}"]`);
      leftovers.push(...(await page.chineseFixedTexts()));
    }
    expect([...new Set(leftovers)]).toEqual([]);
  });

  it("shows a guest the locked page with the way to binding", async () => {
    await page.clickControl('[data-action="sign-out"]');
    await page.waitForView("auth");
    // The guest account takes over the language chosen while signed out.
    await execute(`localStorage.setItem("lumeno.desktop.ui-locale.v1.anonymous", "zh-CN")`);
    await page.clickControl('[data-action="start-guest"]');
    await until("the guest's start page", async () => {
      const view = await page.currentView();
      return view === "home-page" || view === "onboarding-page" ? true : undefined;
    });
    await page.clickControl('.topbar-nav-button[data-view="teams"]');
    await page.waitForView("guest-team");
    expect(await page.texts("#guest-team-title")).toEqual(["Team 协作需要账号"]);
    expect(await page.texts(".guest-team-actions button")).toEqual(["绑定账号", "继续个人使用"]);
    for (const width of [960, 680]) {
      await suite.running.app.setWindowRect({ width, height: 720 });
      await page.settle();
      expect(await page.layoutProblems(), `the locked page at ${width} px`).toEqual([]);
      page.screenshot(`views-teams-locked-${width}`);
    }
  });
});
