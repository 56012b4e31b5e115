// The app on a Wayland desktop (a private headless weston): it starts and
// renders natively, and says plainly that global shortcuts and insertion are
// unavailable there, even with Xwayland beside it, whose X11 grabs, typing
// and focus would reach Xwayland's windows alone.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { DEMO_EMAIL } from "../../devserver/src/seed";
import { appBinary, freshDataHome } from "./support/app";
import { eventually, hostCall } from "./support/desktop";
import { SecretService } from "./support/secret-service";
import { signInSeeded, startReferenceService, type ReferenceService } from "./support/signed-in-app";
import { AppSession } from "./support/webdriver";
import { Weston } from "./support/weston";

// The page's state, read through WebDriver: which view is up, and whether
// the web view is shown.
const VIEW = `const view = document.querySelector("#app .page > section");
  return { view: view ? view.className : "", visibility: document.visibilityState };`;

describe.each([
  // A session as the desktop's login sets it up, without X11.
  { name: "natively on Wayland", xwayland: false, sessionType: "wayland" },
  // Xwayland beside it, and only WAYLAND_DISPLAY to tell the session by.
  { name: "with Xwayland beside it", xwayland: true, sessionType: undefined },
])("the app $name", ({ xwayland, sessionType }) => {
  let weston: Weston;
  let keyring: SecretService;
  let service: ReferenceService;
  let app: AppSession;

  const page = <T>(script: string) => app.execute<T>(script);
  const until = <T>(what: string, script: string, ok: (value: T) => boolean) =>
    eventually(what, async () => {
      const value = await page<T>(script);
      return ok(value) ? value : undefined;
    }, 20_000);

  beforeAll(async () => {
    weston = await Weston.start({ xwayland });
    keyring = await SecretService.start();
    service = await startReferenceService();
    // The X11 session ./dev gives every suite is replaced by weston's.
    // In English until the sign-in below chooses Chinese.
    const env: NodeJS.ProcessEnv = { ...process.env, ...weston.env, XDG_DATA_HOME: freshDataHome(), LANG: "C.UTF-8" };
    for (const name of ["LC_ALL", "LC_MESSAGES", "LANGUAGE"]) delete env[name];
    if (!xwayland) delete env.DISPLAY;
    if (sessionType) env.XDG_SESSION_TYPE = sessionType;
    else delete env.XDG_SESSION_TYPE;
    app = await AppSession.start(appBinary, env);
  }, 60_000);

  afterAll(async () => {
    await app?.close();
    await service?.stop();
    await keyring?.stop();
    await weston?.stop();
  });

  it("renders the sign-in page in a shown window", async () => {
    const shown = await until<{ view: string; visibility: string }>("the sign-in page", VIEW, (p) => p.view === "auth-page");
    expect(shown.visibility).toBe("visible");
    // The guest start is offered only where the host bridge answers.
    expect(await page<string[]>(`return [...document.querySelectorAll("#desktop-auth-title, [data-action=start-guest]:enabled")]
      .map((element) => element.textContent)`)).toEqual(["Start right away, or sign in to sync", "Start without an account"]);
  });

  it("reports the window shortcut unavailable with the toggle command, and insertion unsupported", async () => {
    const shortcut = await hostCall(app, "desktop_get_window_shortcut");
    expect(shortcut).toMatchObject({ ok: { registered: false, available: false } });
    // Run from the build folder, which is not on PATH: the command names the file.
    expect(shortcut).toMatchObject({ ok: { toggle_command: `${appBinary} --toggle` } });
    expect(await hostCall(app, "desktop_get_insert_permission_status")).toMatchObject({ ok: { supported: false, ready: false } });
  });

  it("says in settings that the session has no global shortcuts, and offers the command", async () => {
    await signInSeeded(app, service, DEMO_EMAIL);
    await until("the home view", VIEW, (p: { view: string }) => p.view === "home-page");
    await page(`document.querySelector('[data-view="settings"]').click()`);
    const card = await until<{ status: string; command: string; copy: string; insertion: string }>(
      "the settings' shortcut card",
      `const card = document.querySelector(".shortcut-card");
       return { status: card?.querySelector(".shortcut-status")?.textContent ?? "",
                command: card?.querySelector(".toggle-command code")?.textContent ?? "",
                copy: card?.querySelector('[data-action="copy-toggle-command"]')?.textContent ?? "",
                insertion: document.querySelector(".insert-permission-card .shortcut-status")?.textContent ?? "" };`,
      // Both cards have had their host's answer.
      (c) => !["", "正在加载…"].includes(c.status) && !["", "正在检查权限…"].includes(c.insertion),
    );
    expect(card).toEqual({
      status: "当前桌面会话不支持应用注册全局快捷键",
      command: `${appBinary} --toggle`,
      copy: "复制命令",
      insertion: "当前系统不支持此预检",
    });
  });

  it("refuses insertion with the copy fallback, and keeps the window", async () => {
    await page(`document.querySelector('[data-view="launcher"]').click()`);
    const insert = `document.querySelector('.launcher-detail [data-action="insert-resource"]')`;
    await until("the launcher's item", `return !!${insert}`, (found: boolean) => found);
    await page(`${insert}.click()`);
    const notice = await until<string>(
      "the insertion's notice",
      `return document.querySelector(".notice .notice-text")?.textContent ?? ""`,
      (text) => text !== "",
    );
    expect(notice).toBe("当前系统暂不支持一键插入，请使用复制。");
    expect(await page<{ visibility: string }>(VIEW)).toMatchObject({ visibility: "visible" });
  });
});
