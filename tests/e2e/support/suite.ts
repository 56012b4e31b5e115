// What a test file runs against, started once before its tests and stopped
// after them, last started first: the desktop (a window manager and an
// unlocked keyring), the reference service, and the app signed in to it.
// The returned suite's fields are filled when the file's tests start.
import { afterAll, beforeAll } from "vitest";

import { freshDataHome } from "./app";
import { WindowManager } from "./desktop";
import { SecretService } from "./secret-service";
import { startReferenceService, startSignedInApp, stopApp, type ReferenceService, type RunningApp } from "./signed-in-app";

type Stop = () => Promise<void>;

// `start` pushes a stop for each part it has started, so that a start that
// fails half-way still stops what it started.
function registerSuite(start: (stops: Stop[]) => Promise<void>): void {
  const stops: Stop[] = [];
  beforeAll(() => start(stops), 120_000);
  afterAll(async () => {
    for (let stop = stops.pop(); stop; stop = stops.pop()) await stop();
  });
}

// The app keeps its device key in the keyring: a locked one would wait on an
// unlock prompt, which also takes the keyboard away from the shortcuts.
async function startDesktop(stops: Stop[]): Promise<void> {
  const wm = await WindowManager.start();
  stops.push(() => wm.stop());
  const keyring = await SecretService.start();
  stops.push(() => keyring.stop());
}

async function startService(suite: ServiceSuite, stops: Stop[]): Promise<void> {
  suite.service = await startReferenceService();
  stops.push(() => suite.service.stop());
}

export function useDesktop(): void {
  registerSuite(startDesktop);
}

export interface ServiceSuite {
  service: ReferenceService;
}

export function useReferenceService(): ServiceSuite {
  const suite = {} as ServiceSuite;
  registerSuite(async (stops) => {
    await startDesktop(stops);
    await startService(suite, stops);
  });
  return suite;
}

export interface SignedInSuite extends ServiceSuite {
  dataHome: string;
  // A test that restarts the app puts the new one here.
  running: RunningApp;
}

// The demo account signed in on a fresh data home; `seed` fills the suite's
// service before the app starts.
export function useSignedInApp(seed?: () => Promise<void>): SignedInSuite {
  const suite = {} as SignedInSuite;
  registerSuite(async (stops) => {
    await startDesktop(stops);
    await startService(suite, stops);
    await seed?.();
    suite.dataHome = freshDataHome();
    suite.running = await startSignedInApp(suite.dataHome, suite.service);
    stops.push(() => stopApp(suite.running));
  });
  return suite;
}
