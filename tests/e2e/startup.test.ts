// The real app under Xvfb: start-up, window, embedded documents and the bridge.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { appBinary, dataDirectory, freshDataHome } from "./support/app";
import { eventually } from "./support/desktop";
import { SecretService } from "./support/secret-service";
import { AppSession } from "./support/webdriver";

// The permission bits, in octal, of the data directory, the database file and
// WebKit's storage directory.
function privacyModes(dir: string): Record<string, string> {
  const mode = (path: string) => (statSync(path).mode & 0o777).toString(8);
  return { data: mode(dir), database: mode(join(dir, "lumeno.sqlite3")), webStorage: mode(join(dir, "webkit")) };
}
const privateModes = { data: "700", database: "600", webStorage: "700" };

describe("a fresh start", () => {
  const dataHome = freshDataHome();
  let app: AppSession;
  let keyring: SecretService;

  beforeAll(async () => {
    // The app reads its device key at start; another file may have stopped
    // the session's keyring, and a locked one would wait on a prompt.
    keyring = await SecretService.start();
    app = await AppSession.start(appBinary, { ...process.env, XDG_DATA_HOME: dataHome });
  });
  afterAll(async () => {
    await app?.close();
    await keyring?.stop();
  });

  it("opens one centred 960 × 720 window titled Lumeno on the start document", async () => {
    expect(await app.title()).toBe("Lumeno");
    expect(await app.url()).toBe("lumeno://app/index.html");
    const rect = await app.windowRect();
    expect([rect.width, rect.height]).toEqual([960, 720]);
    const screen = await app.execute<{ width: number; height: number }>(
      "return { width: screen.width, height: screen.height }",
    );
    expect(rect.x).toBe(Math.round((screen.width - 960) / 2));
    expect(rect.y).toBe(Math.round((screen.height - 720) / 2));
  });

  it("starts from the loading text and has made its host round trips", async () => {
    const page = await app.executeAsync<{ loading: string | null; regions: string[]; bridge: string; search: string }>(`
      const start = new DOMParser().parseFromString(await (await fetch("/index.html")).text(), "text/html");
      const app = document.querySelector("div#app.app-shell:not([aria-live])");
      // The client marks the page once its start-up round trips have answered.
      for (let i = 0; i < 200 && !app.dataset.hostBridge; i++) await new Promise((r) => setTimeout(r, 50));
      return { loading: start.querySelector("#app > .loading-state")?.textContent ?? null,
               regions: [...start.querySelectorAll(".announcements > [role=status]")].map((region) => region.id),
               bridge: app.dataset.hostBridge, search: location.search };`);
    expect(page).toEqual({
      loading: "正在准备 Lumeno…",
      regions: ["announce-notice", "announce-sync", "announce-results"],
      bridge: "ready",
      search: "",
    });
  });

  it("creates the database with its six tables in WAL mode", () => {
    const file = join(dataDirectory(dataHome), "lumeno.sqlite3");
    expect(existsSync(file)).toBe(true);
    const out = execFileSync("sqlite3", [
      file,
      "PRAGMA journal_mode; SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name);",
    ]).toString();
    expect(out.trim().split("\n")).toEqual(["wal", "cursors,desktop_preferences,metadata,outbox,playbooks,remembered_values"]);
  });

  it("keeps its data directory, database and web storage to the user alone", () => {
    expect(privacyModes(dataDirectory(dataHome))).toEqual(privateModes);
  });

  it("answers commands through the frozen bridge object", async () => {
    const outcome = await app.executeAsync<Record<string, unknown>>(`
      const host = window.lumenoHost;
      const rejection = async (promise) => promise.then(() => "resolved", (e) => [e instanceof Error, e.message]);
      return {
        frozen: Object.isFrozen(host),
        replaced: (() => { try { window.lumenoHost = null; } catch {} return window.lumenoHost === host; })(),
        first: await host.invoke("local_db_set_account", { accountId: " u1 ", db: "ignored" }),
        again: await host.invoke("local_db_set_account", { accountId: "u1" }),
        unknown: await rejection(host.invoke("desktop_check_for_update", {})),
        missing: await rejection(host.invoke("local_db_set_account", {})),
        user: await host.invoke("local_db_get_user"),
        // A lone surrogate half has no UTF-8 form; the rest of the text arrives.
        loneSurrogate: await host
          .invoke("local_db_set_user", { userJson: JSON.stringify({
            id: "u1", email: "a@b.c", display_name: "a\\uD800b", account_state: "registered", guest_expires_at: null,
            email_verified_at: null, created_at: "2026-01-01T00:00:00Z", template_role: "user" }) })
          .then(() => host.invoke("local_db_get_user"))
          .then((text) => JSON.parse(text).display_name),
        unsubscribe: typeof host.listen("desktop-insert-result", () => {}),
      };`);
    expect(outcome).toEqual({
      frozen: true,
      replaced: true,
      first: true,
      again: false,
      unknown: [true, "Command desktop_check_for_update not found"],
      missing: [true, "invalid argument `accountId` for command local_db_set_account: missing required key"],
      user: null,
      loneSurrogate: "a\uFFFDb",
      unsubscribe: "function",
    });
  });

  it("serves the six embedded documents, and the start document for any other path", async () => {
    const served = await app.executeAsync<Record<string, [number, string, string, number]>>(`
      const out = {};
      for (const path of ["/index.html", "/launcher.css", "/launcher", "/i18n",
                          "/assets/home-quick-use.png", "/assets/onboarding-workflow.png", "/no/such/file"]) {
        const response = await fetch(path);
        const body = await response.blob();
        out[path] = [response.status, response.headers.get("content-type"),
                     response.headers.get("content-security-policy") ?? "", body.size];
      }
      return out;`);
    const csp = await app.execute<string>(
      `return document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`,
    );
    expect(csp).toMatch(/^default-src 'self'; connect-src 'self' http:\/\/localhost:8080 http:\/\/127\.0\.0\.1:8080 https?:\/\/\S+ https: ws:\/\/localhost:8080 ws:\/\/127\.0\.0\.1:8080 wss?:\/\/\S+ wss:; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'$/);
    const types: Record<string, string> = {
      "/index.html": "text/html",
      "/launcher.css": "text/css",
      "/launcher": "text/javascript",
      "/i18n": "text/javascript",
      "/assets/home-quick-use.png": "image/png",
      "/assets/onboarding-workflow.png": "image/png",
      "/no/such/file": "text/html",
    };
    for (const [path, [status, type, policy, size]] of Object.entries(served)) {
      expect(status, path).toBe(200);
      expect(type, path).toContain(types[path]);
      expect(policy, path).toBe(csp);
      expect(size, path).toBeGreaterThan(0);
    }
    expect(served["/no/such/file"][3]).toBe(served["/index.html"][3]);

    const sizes = await app.executeAsync<number[][]>(`
      const load = (src) => new Promise((resolve, reject) => {
        const image = new Image();
        image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
        image.onerror = reject;
        image.src = src;
      });
      return [await load("/assets/home-quick-use.png"), await load("/assets/onboarding-workflow.png")];`);
    expect(sizes).toEqual([
      [1536, 1024],
      [1536, 1024],
    ]);
  });

  it("cannot be made smaller than 640 × 480", async () => {
    const rect = await app.setWindowRect({ width: 300, height: 200 });
    expect([rect.width, rect.height]).toEqual([640, 480]);
  });

  it("stays on its own documents: outside addresses, other schemes and new windows are refused", async () => {
    // The host tells the page as it refuses each, naming the scheme. (A
    // plain http address never gets that far: WebKit blocks it from a
    // secure scheme first.)
    await app.execute(`window.__refused = [];
      window.lumenoHost.listen("desktop-navigation-refused", (payload) => window.__refused.push(payload.scheme));`);
    const refused = () => app.execute<string[]>("return window.__refused");
    for (const [address, scheme] of [
      ["https://example.invalid/?token=secret", "https"],
      ["mailto:help@example.com", "mailto"],
      ["data:text/html,<p>x</p>", "data"],
    ]) {
      const before = (await refused()).length;
      await app.execute("location.href = arguments[0]", address);
      expect(await eventually(`the refusal of ${scheme}`, async () => (await refused())[before])).toBe(scheme);
      expect(await app.url()).toBe("lumeno://app/index.html");
    }
    expect(await app.execute<boolean>(`return window.open("http://127.0.0.1:1/") === null`)).toBe(true);
    expect(await app.execute<boolean>("return typeof window.lumenoHost.invoke === 'function'")).toBe(true);
  });

  it("answers an unknown asset path with the start document", async () => {
    await app.navigate("lumeno://app/does/not/exist");
    expect(await app.title()).toBe("Lumeno");
    expect(await app.execute<boolean>("return document.querySelector('#app.app-shell') !== null")).toBe(true);
  });
});

describe("a data directory an earlier version left open to others", () => {
  it("is the user's alone once the app has opened it", async () => {
    const dir = dataDirectory(freshDataHome());
    mkdirSync(join(dir, "webkit"), { recursive: true });
    writeFileSync(join(dir, "lumeno.sqlite3"), ""); // an empty database
    chmodSync(dir, 0o755);
    chmodSync(join(dir, "webkit"), 0o755);
    chmodSync(join(dir, "lumeno.sqlite3"), 0o644);
    const keyring = await SecretService.start();
    const app = await AppSession.start(appBinary, { ...process.env, XDG_DATA_HOME: join(dir, "..") });
    try {
      expect(privacyModes(dir)).toEqual(privateModes);
    } finally {
      await app.close();
      await keyring.stop();
    }
  });
});

describe("a data directory that cannot be created", () => {
  it("ends the process with the set-up error on standard error", async () => {
    // A regular file where the data home should be: creating the directory
    // fails even for root, which ignores permission bits.
    const blocker = join(freshDataHome(), "not-a-directory");
    writeFileSync(blocker, "");
    const child = spawn(appBinary, [], { env: { ...process.env, XDG_DATA_HOME: blocker } });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const code = await new Promise<number | null>((resolve) => child.on("exit", resolve));
    expect(code).not.toBe(0);
    expect(stderr).toMatch(/^Failed to setup app: .*not-a-directory/m);
  });
});
