// The desktop the web view benchmarks run in: a window manager, a keyring
// and the reference service whose demo account holds a large library; and
// the real app signed in to it, on a fresh data home, landed on home with
// the whole library synchronised.
import { execFileSync } from "node:child_process";

import { freshDataHome } from "../../../tests/e2e/support/app";
import { WindowManager, press } from "../../../tests/e2e/support/desktop";
import { AppPage, until } from "../../../tests/e2e/support/page";
import { SecretService } from "../../../tests/e2e/support/secret-service";
import {
  startReferenceService,
  startSignedInApp,
  stopApp,
  type ReferenceService,
  type RunningApp,
} from "../../../tests/e2e/support/signed-in-app";
import { DEMO_EMAIL } from "../../../devserver/src/seed";
import { findUserByEmail, personalWorkspaceId } from "../../../devserver/src/users";
import { seedLibrary } from "../../support/library";

export const LIBRARY_SIZE = 5000;

export interface BenchDesktop {
  service: ReferenceService;
  // Every item of the demo account's personal workspace: the seeded library
  // and the demo items.
  libraryItems(): LibraryText[];
  stop(): Promise<void>;
}

export interface LibraryText {
  title: string;
  description: string;
  body: string;
  tags: string[];
}

export async function startBenchDesktop(items = LIBRARY_SIZE): Promise<BenchDesktop> {
  const wm = await WindowManager.start();
  const keyring = await SecretService.start();
  const service = await startReferenceService();
  const app = service.server.app;
  const demo = findUserByEmail(app, DEMO_EMAIL);
  if (!demo) throw new Error("the reference service has no demo account");
  seedLibrary(app, demo.id, items);
  const workspaceId = personalWorkspaceId(app, demo.id);
  return {
    service,
    libraryItems: () =>
      (
        app.db
          .prepare("SELECT title, description, body, tags_json FROM playbooks WHERE workspace_id = ? AND deleted_at IS NULL")
          .all(workspaceId) as { title: string; description: string; body: string; tags_json: string }[]
      ).map((row) => ({ ...row, tags: JSON.parse(row.tags_json) as string[] })),
    async stop() {
      await service.stop();
      await keyring.stop();
      await wm.stop();
    },
  };
}

export interface LibraryApp {
  running: RunningApp;
  page: AppPage;
  pid: number;
  stop(): Promise<void>;
}

// The app on the home view after its first sync, which for the largest
// libraries takes minutes on a loaded machine.
export async function startLibraryApp(desktop: BenchDesktop): Promise<LibraryApp> {
  const running = await startSignedInApp(freshDataHome(), desktop.service, DEMO_EMAIL, 600_000);
  const page = new AppPage(() => running);
  await page.waitForView("home");
  const pid = Number(execFileSync("xdotool", ["getwindowpid", running.window], { encoding: "utf8" }).trim());
  return { running, page, pid, stop: () => stopApp(running) };
}

// How many items the app holds in its local cache.
export function cachedItemCount(running: RunningApp): Promise<number> {
  return running.app.executeAsync<number>(
    `return JSON.parse(await window.lumenoHost.invoke("local_db_list_playbooks")).length;`,
  );
}

// The result count the launcher shows.
export async function launcherResultCount(page: AppPage): Promise<number> {
  const [count] = await page.texts(".result-count");
  return Number.parseInt(count ?? "", 10);
}

// The launcher by its keyboard shortcut, with the search field focused.
export async function openLauncher(page: AppPage): Promise<void> {
  page.focusApp();
  press("ctrl+k");
  await page.waitForView("launcher");
  await until("the focused search field", async () => ((await page.focusedId()) === "launcher-search" ? true : undefined));
}
