// The real app signed in to the reference service: the service on the app's
// fixed address, and the demo account signed in on the app's own device key
// (kept, with the session, in the Secret Service of ./secret-service).
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { startServer, type RunningServer } from "../../../devserver/src/server";
import { DEMO_EMAIL } from "../../../devserver/src/seed";
import { appBinary, buildDir } from "./app";
import { eventually, hostCall, newAppWindow, windowsTitled } from "./desktop";
import { AppSession } from "./webdriver";

// The app's service address is fixed when it is built: the port of the
// build's LUMENO_API_BASE_URL.
function builtServicePort(): number {
  const cache = readFileSync(join(buildDir, "CMakeCache.txt"), "utf8");
  const url = /^LUMENO_API_BASE_URL:STRING=(.*)$/m.exec(cache)?.[1];
  if (!url) throw new Error(`no LUMENO_API_BASE_URL in ${buildDir}/CMakeCache.txt`);
  return Number(new URL(url).port || 80);
}
const SERVICE_PORT = builtServicePort();
// The password of every seeded account.
export const DEMO_PASSWORD = "lumeno-e2e-password";
export const SCREENSHOTS = join(buildDir, "screenshots");

export interface ReferenceService {
  server: RunningServer;
  // Where it keeps its data: a service started again on it has everything back.
  dataDir: string;
  // Makes every request under `prefix` fail (503) until cleared with `{}`.
  failRequests(rates: Record<string, number>): void;
  stop(): Promise<void>;
}

export async function startReferenceService(
  dataDir = mkdtempSync(join(tmpdir(), "lumeno-e2e-service-")),
): Promise<ReferenceService> {
  const server = await startServer({
    dataDir,
    port: SERVICE_PORT,
    devControls: true,
    seedPassword: DEMO_PASSWORD,
    log: () => undefined,
  });
  return {
    server,
    dataDir,
    failRequests: (rates) => void server.app.faults.update({ failure_rates: rates }),
    stop: () => server.close(),
  };
}

async function call(
  service: ReferenceService,
  path: string,
  headers: Record<string, string>,
  body?: unknown,
): Promise<Record<string, unknown>> {
  const response = await fetch(`${service.server.url}/api/v1${path}`, {
    method: "POST",
    headers: { Accept: "application/json", "Content-Type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as Record<string, unknown>;
  if (!response.ok) throw new Error(`${path}: ${response.status} ${JSON.stringify(answer)}`);
  return answer;
}

// Opens a session of a seeded account (the demo account, the teammate) on
// `deviceKey`, as a guest that signs in to the existing account would, and
// returns the service's session answer (`access_token`, `csrf_token`, ...).
export async function openAccountSession(
  service: ReferenceService,
  email: string,
  deviceKey: string,
): Promise<Record<string, unknown>> {
  const guest = await call(service, "/auth/guest", { "X-Device-Key": deviceKey });
  return call(
    service,
    "/auth/bind/login",
    {
      Authorization: `Bearer ${String(guest.access_token)}`,
      "X-CSRF-Token": String(guest.csrf_token),
      "X-Device-Key": deviceKey,
    },
    { email, password: DEMO_PASSWORD, mode: "discard" },
  );
}

// A request of a seeded account from a device of its own, over the service's HTTP API.
export async function requestAs(
  service: ReferenceService,
  email: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<Response> {
  const deviceKey = `e2e-${randomUUID()}`;
  const session = await openAccountSession(service, email, deviceKey);
  return fetch(`${service.server.url}/api/v1${path}`, {
    method,
    headers: {
      Accept: "application/json",
      "Content-Type": "application/json",
      Authorization: `Bearer ${String(session.access_token)}`,
      "X-CSRF-Token": String(session.csrf_token),
      "X-Device-Key": deviceKey,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

// The demo account's answer to one request, parsed; a refusal throws.
export async function asDemo(
  service: ReferenceService,
  method: string,
  path: string,
  body?: unknown,
): Promise<Record<string, unknown>> {
  const answer = await requestAs(service, DEMO_EMAIL, method, path, body);
  const payload = (await answer.json()) as Record<string, unknown>;
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${JSON.stringify(payload)}`);
  return payload;
}

// The id of the demo account's personal workspace on the service.
export async function demoPersonalWorkspaceId(service: ReferenceService): Promise<string> {
  const status = await asDemo(service, "GET", "/sync/status");
  return (status.workspaces as { workspace_id: string; kind: string }[]).find((w) => w.kind === "personal")!.workspace_id;
}

// Opens a session of a seeded account on the app's device key and hands it
// to the app.
export async function signInSeeded(app: AppSession, service: ReferenceService, email: string): Promise<void> {
  const deviceKey = await eventually("the device key", async () => {
    const answer = await hostCall(app, "desktop_keychain_get", { account: "device-key" });
    return "ok" in answer && typeof answer.ok === "string" ? answer.ok : undefined;
  });
  const session = await openAccountSession(service, email, deviceKey);
  const stored = await hostCall(app, "desktop_keychain_set", { account: "active", value: String(session.access_token) });
  if (!("ok" in stored)) throw new Error(`storing the session: ${stored.error}`);
  // Past the onboarding, and in Chinese (chosen before sign-in, so the
  // account takes it over): the views' own texts, untranslated.
  await app.execute(`localStorage.setItem("lumeno.desktop.onboarding.v1", "done");
    localStorage.setItem("lumeno.desktop.ui-locale.v1.anonymous", "zh-CN");`);
  await app.navigate("lumeno://app/index.html");
}

export interface RunningApp {
  app: AppSession;
  window: string;
}

// Closes the app and waits until its window is gone: the X server hands the
// next start the same window id, which must not be mistaken for the old
// window. An app that outlives its WebDriver session is ended by its id.
export async function stopApp(running: RunningApp): Promise<void> {
  const gone = () => (windowsTitled("Lumeno").has(running.window) ? undefined : true);
  const pid = Number(execFileSync("xdotool", ["getwindowpid", running.window], { encoding: "utf8" }).trim());
  await running.app.close();
  try {
    await eventually("the app to quit", gone, 10_000);
  } catch {
    process.kill(pid, "SIGTERM");
    await eventually("the app window to close", gone, 10_000);
  }
}

export type Locale = "zh-CN" | "en-US";

const ON_HOME = `return !!document.querySelector(".home-page")`;
const STARTED = `return !!document.querySelector("#app .topbar") && !document.querySelector("#app .loading-state")`;

async function waitForStartUp(app: AppSession): Promise<void> {
  await eventually("the start-up", async () => ((await app.execute<boolean>(STARTED)) ? true : undefined), 20_000);
}

// Starts the app on `dataHome` as it finds itself (signed out on a fresh
// profile) and waits until the start-up has drawn its first view. A `locale`
// is chosen for the signed-out page before the page loads again; `env` adds
// to the app's environment (e.g. a PATH with a scripted `xdg-open`).
export async function startApp(dataHome: string, locale?: Locale, env: Record<string, string> = {}): Promise<RunningApp> {
  const known = windowsTitled("Lumeno");
  const app = await AppSession.start(appBinary, { ...process.env, ...env, XDG_DATA_HOME: dataHome });
  const window = await newAppWindow(known);
  await waitForStartUp(app);
  if (locale) {
    await app.execute(`localStorage.setItem("lumeno.desktop.ui-locale.v1.anonymous", arguments[0]);`, locale);
    await app.navigate("lumeno://app/index.html");
    await waitForStartUp(app);
  }
  return { app, window };
}

// Starts the app on `dataHome` and waits for the home view; signs a seeded
// account (the demo account unless told) in first when the app finds no session.
// `homeWithin` bounds the wait for home after the sign-in, which includes
// the first sync of the account's library.
export async function startSignedInApp(
  dataHome: string,
  service: ReferenceService,
  email = DEMO_EMAIL,
  homeWithin = 20_000,
): Promise<RunningApp> {
  const running = await startApp(dataHome);
  if (!(await running.app.execute<boolean>(ON_HOME))) {
    await signInSeeded(running.app, service, email);
    await eventually("the home view", async () => ((await running.app.execute<boolean>(ON_HOME)) ? true : undefined), homeWithin);
  }
  return running;
}
