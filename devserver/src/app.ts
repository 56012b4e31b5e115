// What every route handler works with: the database, the clock, the live
// event hub, the mailbox, the fault switches and the settings.
import type { Db } from "./db.js";
import type { EventHub } from "./events.js";
import type { Faults } from "./faults.js";
import type { Throttles } from "./throttle.js";

export interface ServiceSettings {
  // Origin that links in e-mails and pages point to, e.g. http://127.0.0.1:8080.
  publicUrl: string;
  // Page origins allowed to call the API from a browser context.
  allowedOrigins: readonly string[];
  accessTokenTtlSeconds: number;
  // A refresh extends a session by this much, up to its maximum age.
  refreshWindowSeconds: number;
  sessionMaxAgeSeconds: number;
  guestLifetimeDays: number;
  // Change-feed events kept per workspace; older cursors are expired.
  feedRetention: number;
  devControls: boolean;
}

export interface App {
  db: Db;
  settings: ServiceSettings;
  hub: EventHub;
  faults: Faults;
  throttles: Throttles;
  // The answers of recent refreshes by the session they rotated, so that a
  // refresh whose answer was lost gets the same answer again (see sessions.ts).
  // Memory only: the raw token is never written to the database.
  rotationGrace: Map<string, { answer: unknown; at: number; successorId: string; keyHash: string }>;
  now(): number;
}

export function isoTime(app: App, offsetMs = 0): string {
  return new Date(app.now() + offsetMs).toISOString();
}

export const DAY_MS = 24 * 60 * 60 * 1000;
