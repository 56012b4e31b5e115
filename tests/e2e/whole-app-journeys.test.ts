// Whole journeys of a user through the real app, the reference service, the
// real keyring and a real X server: each starts from its own profile.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { followRedirect, startScriptedBrowser, submitSignInPage, type ScriptedBrowser } from "../client/integration/support/browser";
import { appBinary, freshDataHome } from "./support/app";
import { TextTarget, activeWindow, eventually, hostCall, newAppWindow, press, windowState, windowsTitled } from "./support/desktop";
import { AppPage, typeText, until } from "./support/page";
import { useDesktop } from "./support/suite";
import { AppSession } from "./support/webdriver";
import {
  DEMO_PASSWORD,
  startReferenceService,
  startSignedInApp,
  stopApp,
  type ReferenceService,
  type RunningApp,
} from "./support/signed-in-app";

useDesktop();

// What the service holds for an account: its personal items' titles.
function serviceTitles(service: ReferenceService, email: string): string[] {
  const rows = service.server.app.db
    .prepare(
      `SELECT p.title FROM playbooks p
       JOIN workspaces w ON w.id = p.workspace_id AND w.kind = 'personal'
       JOIN users u ON u.id = w.owner_user_id
       WHERE u.email = ? AND p.deleted_at IS NULL ORDER BY p.title`,
    )
    .all(email) as { title: string }[];
  return rows.map((row) => row.title);
}

function clipboard(): string {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", timeout: 2000 });
  } catch {
    return "";
  }
}

function setClipboard(text: string): void {
  // xclip stays in the background to serve the selection.
  execFileSync("xclip", ["-i", "-selection", "clipboard"], { input: text, stdio: ["pipe", "ignore", "ignore"] });
}

// Every regular file below `directory`.
function filesUnder(directory: string): string[] {
  return readdirSync(directory, { withFileTypes: true }).flatMap((entry) => {
    const path = join(directory, entry.name);
    if (entry.isDirectory()) return filesUnder(path);
    return entry.isFile() ? [path] : [];
  });
}

// The state the top bar's sync indicator shows (its label differs for
// device-bound accounts): synced, syncing or offline.
async function syncIndicator(page: AppPage): Promise<string> {
  for (const shown of ["synced", "syncing", "offline"]) {
    if ((await page.texts(`.account-menu > summary .save-status.${shown}`)).length > 0) return shown;
  }
  return "";
}

const indicatorSays = (page: AppPage, shown: string) => async () =>
  (await syncIndicator(page)) === shown ? true : undefined;

// The app on `dataHome` as a user starts it, once its first view is drawn.
async function startApp(dataHome: string, env: Record<string, string> = {}): Promise<RunningApp> {
  const known = windowsTitled("Lumeno");
  const app = await AppSession.start(appBinary, { ...process.env, ...env, XDG_DATA_HOME: dataHome });
  const window = await newAppWindow(known);
  await eventually(
    "the first view",
    () => app.execute<boolean>(`return !!document.querySelector("#app .page > section")`).then((drawn) => drawn || undefined),
    20_000,
  );
  return { app, window };
}

async function signOut(page: AppPage): Promise<void> {
  await page.clickControl('[data-action="sign-out"]');
  await page.waitForView("auth");
}

async function createItem(page: AppPage, body: string): Promise<void> {
  await page.clickControl('.topbar-nav-button[data-view="home"]');
  await page.waitForView("home");
  await page.clickControl('[data-action="open-create"]');
  await page.waitForView("create");
  await page.fillField("#create-body", body);
  await page.clickControl('#create-form button[type="submit"]');
  await page.waitForView("detail");
}

describe("offline: changes made while the service is down", () => {
  let service: ReferenceService;
  let running: RunningApp;
  const page = new AppPage(() => running);
  const titles = ["离线一号", "离线二号", "离线三号"];

  afterAll(async () => {
    if (running) await stopApp(running);
    await service?.stop();
  });

  it("keep in the local queue over a restart and reach the service once it is back, without a manual step", async () => {
    const dataHome = freshDataHome();
    service = await startReferenceService();
    running = await startSignedInApp(dataHome, service);
    const before = serviceTitles(service, "demo@lumeno.test");

    await service.stop();
    for (const title of titles) await createItem(page, `# ${title}\n写于服务停机时：{{要点}}`);

    await stopApp(running);
    running = await startSignedInApp(dataHome, service);
    await page.waitForNotice("warning", "暂时离线，已显示本机缓存；网络恢复后会自动同步。");
    expect(await syncIndicator(page)).toBe("offline");
    expect(await page.texts(".resource-row .resource-title")).toEqual(expect.arrayContaining(titles));

    service = await startReferenceService(service.dataDir);
    await until("the synced indicator", indicatorSays(page, "synced"));
    expect(serviceTitles(service, "demo@lumeno.test")).toEqual([...before, ...titles].sort());
  });
});

describe("insertion into the application used before", () => {
  let service: ReferenceService;
  let running: RunningApp;
  let target: TextTarget;
  const page = new AppPage(() => running);

  beforeAll(async () => {
    service = await startReferenceService();
    running = await startSignedInApp(freshDataHome(), service);
    target = await TextTarget.start({ title: "Target editor" });
  }, 120_000);
  afterAll(async () => {
    await target?.close();
    if (running) await stopApp(running);
    await service?.stop();
  });

  it("inserts the filled-in item into the target's field from the window shortcut and gives the clipboard back", async () => {
    // The user works in the target; the window shortcut brings the app over it.
    page.focusApp();
    press("ctrl+shift+space");
    await until("the hidden app", () => (windowState(running.window) === "Withdrawn" ? true : undefined));
    target.activate();
    setClipboard("the user's own clipboard");
    press("ctrl+shift+space");
    await until("the app in front", () => (activeWindow() === running.window ? true : undefined));

    press("ctrl+k");
    await page.waitForView("launcher");
    await until("the focused search field", async () => ((await page.focusedId()) === "launcher-search" ? true : undefined));
    typeText("产品更新");
    await until("one result", async () => ((await page.texts(".launcher-result")).length === 1 ? true : undefined));
    press("Return");
    await page.waitForView("detail");

    await page.focus("#use-field-0");
    typeText("v2 ships today");
    await until("the typed value", async () => ((await page.fieldValue("#use-field-0")) === "v2 ships today" ? true : undefined));
    await page.pointerClick('#use-form [data-action="insert-resource"]');

    const expected = "请把下面的更新要点写成一段面向用户的公告，语气友好、不超过 200 字：\n\nv2 ships today";
    expect(await target.waitForText(expected)).toBe(expected);
    // Lines arrive as one paste: the user's clipboard comes back once the
    // field has read the text.
    await until("the user's clipboard back", () => (clipboard() === "the user's own clipboard" ? true : undefined));
  });
});

describe("first run", () => {
  let service: ReferenceService;
  let running: RunningApp;
  const page = new AppPage(() => running);

  afterAll(async () => {
    if (running) await stopApp(running);
    await service?.stop();
  });

  it("starts as a guest, writes a first item with two variables, copies it filled in, and finds it synced after a restart", async () => {
    const dataHome = freshDataHome();
    service = await startReferenceService();
    running = await startApp(dataHome);
    await page.waitForView("auth");
    await page.clickControl('[data-action="start-guest"]');
    await page.waitForView("welcome");
    await page.clickControl('[data-action="start-create"]');
    await page.waitForView("create");
    const body = "# 会议纪要\n把 {{会议}} 的要点整理给 {{读者}}。";
    await page.fillField("#create-body", body);
    await page.clickControl('#create-form button[type="submit"]');
    await page.waitForView("detail");
    expect(await page.texts("#detail-title")).toEqual(["会议纪要"]);
    // The save's notice comes once its sync pass has ended and goes 4.2 s
    // later; either moves the form, and a click aimed before the move would
    // land on whatever took the button's place. Gone, it moves nothing.
    await until("the save's notice", async () => ((await page.texts(".notice.success")).length > 0 ? true : undefined));
    await until("the notice gone", async () => ((await page.texts(".notice")).length === 0 ? true : undefined));

    // xdotool types Latin text reliably; the item's own text is Chinese.
    for (const [index, value] of ["weekly sync", "the whole team"].entries()) {
      await page.focus(`#use-field-${index}`);
      page.focusApp();
      typeText(value);
      await until(`the value ${value}`, async () => ((await page.fieldValue(`#use-field-${index}`)) === value ? true : undefined));
    }
    await page.pointerClick('#use-form button[type="submit"]');
    const expected = "# 会议纪要\n把 weekly sync 的要点整理给 the whole team。";
    // On a timeout, say what the clipboard and the page's notice held instead.
    const copied = await until("the X clipboard", () => (clipboard() === expected ? expected : undefined)).catch(() => clipboard());
    expect(copied, `notice: ${JSON.stringify(await page.texts(".notice-text"))}`).toBe(expected);

    await stopApp(running);
    running = await startApp(dataHome);
    await page.waitForView("home");
    expect(await page.texts(".resource-row .resource-title")).toContain("会议纪要");
    await until("the synced indicator", indicatorSays(page, "synced"));
    const stored = service.server.app.db.prepare("SELECT body FROM playbooks WHERE title = ?").all("会议纪要");
    expect(stored).toEqual([{ body }]);
  });
});

describe("browser sign-in and switching accounts", () => {
  let service: ReferenceService;
  let browser: ScriptedBrowser;
  let running: RunningApp;
  const page = new AppPage(() => running);
  let account = "";
  const dataHome = freshDataHome();

  beforeAll(async () => {
    service = await startReferenceService();
    browser = await startScriptedBrowser();
    // The system browser: signs in as `account` on the service's page and
    // follows the redirect to the app's loopback listener.
    browser.onOpen = async (url) => {
      const location = await submitSignInPage(service, url, { action: "sign-in", email: account, password: DEMO_PASSWORD });
      await followRedirect(location);
    };
    running = await startApp(dataHome, browser.hostEnv);
  }, 120_000);
  afterAll(async () => {
    if (running) await stopApp(running);
    await browser?.stop();
    await service?.stop();
    expect(browser.failures).toEqual([]);
  });

  async function signInAs(email: string): Promise<void> {
    account = email;
    await page.waitForView("auth");
    await page.clickControl('[data-action="sign-in"]');
    await until(`${email} signed in`, async () => {
      const view = await page.currentView();
      return view === "home-page" || view === "welcome-page" ? true : undefined;
    });
    if ((await page.currentView()) === "welcome-page") await page.clickControl('[data-action="skip-onboarding"]');
    await page.waitForView("home");
  }

  async function writeDraft(text: string): Promise<void> {
    await page.clickControl('[data-action="open-create"]');
    await page.waitForView("create");
    await page.fillField("#create-body", text);
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await page.waitForView("home");
  }

  async function draft(): Promise<string | null> {
    await page.clickControl('[data-action="open-create"]');
    await page.waitForView("create");
    return page.fieldValue("#create-body");
  }

  it("signs in through the loopback listener, keeps each account's draft, and shows only the signed-in account's items", async () => {
    await signInAs("demo@lumeno.test");
    expect(await page.texts(".resource-row .resource-title")).toContain("产品更新公告");
    await writeDraft("demo 的半成品 {{x}}");
    await signOut(page);

    await signInAs("teammate@lumeno.test");
    expect(await page.texts(".resource-row .resource-title")).not.toContain("产品更新公告");
    expect(await draft()).toBe("");
    await page.fillField("#create-body", "teammate 的半成品");
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await signOut(page);

    await signInAs("demo@lumeno.test");
    expect(await page.texts(".resource-row .resource-title")).toContain("产品更新公告");
    expect(await draft()).toBe("demo 的半成品 {{x}}");
    await page.clickControl('.topbar-nav-button[data-view="home"]');
    await signOut(page);
    await signInAs("teammate@lumeno.test");
    expect(await draft()).toBe("teammate 的半成品");
    // Two sign-ins of each account, each through the browser once.
    expect(browser.opened).toHaveLength(4);
  });

  it("keeps the session token in the keyring alone: not in a file, web storage or the app's output", async () => {
    const stored = await hostCall(running.app, "desktop_keychain_get", { account: "active" });
    const token = "ok" in stored && typeof stored.ok === "string" ? stored.ok : "";
    expect(token.length).toBeGreaterThan(16);
    const webStorage = await running.app.execute<string>(
      "return JSON.stringify([Object.entries(localStorage), Object.entries(sessionStorage)])",
    );
    expect(webStorage.includes(token)).toBe(false);
    const holding = filesUnder(dataHome).filter((file) => readFileSync(file).includes(token));
    expect(holding).toEqual([]);
    expect(running.app.output().includes(token)).toBe(false);
  });
});

describe("Teams across two devices", () => {
  let service: ReferenceService;
  let owner: RunningApp;
  let member: RunningApp;
  const ownerPage = new AppPage(() => owner);
  const memberPage = new AppPage(() => member);

  beforeAll(async () => {
    service = await startReferenceService();
    // Two installations side by side, each with its session in memory. They
    // share this machine's keyring, so the first one's stored session is
    // removed before the second starts: the second would resume it, and the
    // renewal would end the first one's.
    owner = await startSignedInApp(freshDataHome(), service, "demo@lumeno.test");
    const removed = await hostCall(owner.app, "desktop_keychain_delete", { account: "active" });
    if (!("ok" in removed)) throw new Error(`removing the stored session: ${removed.error}`);
    member = await startSignedInApp(freshDataHome(), service, "teammate@lumeno.test");
  }, 120_000);
  afterAll(async () => {
    for (const running of [member, owner]) if (running) await stopApp(running);
    await service?.stop();
  });

  async function openTeam(page: AppPage, name: string): Promise<void> {
    await page.clickControl('.topbar-nav-button[data-view="teams"]');
    await page.waitForView("teams");
    await until(`the card of ${name}`, async () => ((await page.texts(".team-card .team-name")).includes(name) ? true : undefined));
    await page.clickControl(".team-card");
    await until(`${name} open`, async () => ((await page.texts("#team-workspace-title"))[0] === name ? true : undefined));
  }

  const teamTitles = (page: AppPage) => page.texts(".team-resource-row .resource-title");

  it("shows what one member publishes on the other device at once, and takes the Team away when the member is removed", async () => {
    await openTeam(ownerPage, "演示团队");
    await openTeam(memberPage, "演示团队");
    expect(await teamTitles(memberPage)).not.toContain("两台设备之间");

    await ownerPage.clickControl('[data-action="open-team-composer"]');
    await ownerPage.fillField("#team-content-title", "两台设备之间");
    await ownerPage.fillField("#team-content-body", "实时同步：{{内容}}");
    await ownerPage.clickControl('#team-content-form button[type="submit"]');
    await ownerPage.waitForNotice("success", "已发布 Team 内容，成员现在可以同步使用。");
    // No action on the second device: the live channel brings it.
    await until("the item on the other device", async () =>
      (await teamTitles(memberPage)).includes("两台设备之间") ? true : undefined,
    );

    await ownerPage.clickControl('[data-action="set-team-tab"][data-tab="members"]');
    await until("the teammate's row", async () =>
      (await ownerPage.texts(".member-row small")).includes("teammate@lumeno.test") ? true : undefined,
    );
    const teammateId = await owner.app.execute<string>(
      `return [...document.querySelectorAll(".member-row")]
         .find((row) => row.textContent.includes("teammate@lumeno.test"))
         .querySelector('[data-action="remove-team-member"]').dataset.userId`,
    );
    await ownerPage.clickAndConfirm(
      `[data-action="remove-team-member"][data-user-id="${teammateId}"]`,
      "确认移除此成员？其 Team 权限会立即失效。",
    );
    await memberPage.waitForNotice("warning", "你已被移出一个 Team，该团队内容已从此设备移除。");
    await until("the Team gone from the other device", async () =>
      (await memberPage.texts(".team-card .team-name")).includes("演示团队") ? undefined : true,
    );
    expect(await teamTitles(memberPage)).toEqual([]);
  });
});
