// A Secret Service for the app under test: the app reads or creates its
// device key there at every start, so an unlocked keyring must serve in the
// test's D-Bus session, or the start waits on an unlock prompt.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { eventually } from "./desktop";

// The process that owns the Secret Service's bus name, if any.
export function secretServiceOwner(): number | undefined {
  try {
    const reply = execFileSync("dbus-send", [
      "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets",
    ], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    const pid = /uint32 (\d+)/.exec(reply)?.[1];
    return pid === undefined ? undefined : Number(pid);
  } catch {
    return undefined;
  }
}

// An unlocked throwaway keyring in the current D-Bus session. It replaces a
// daemon the bus may have started on demand, whose keyring would be locked
// (an empty password would leave ours locked too).
export class SecretService {
  private constructor(private readonly daemon: ChildProcess) {}

  static async start(): Promise<SecretService> {
    if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error("run the end-to-end tests inside dbus-run-session");
    const home = mkdtempSync(join(tmpdir(), "lumeno-keyring-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    const daemon = spawn("gnome-keyring-daemon", ["--foreground", "--replace", "--unlock", "--components=secrets"], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "runtime") },
      stdio: ["pipe", "ignore", "ignore"],
    });
    daemon.stdin!.end("lumeno-test-keyring");
    await eventually("the Secret Service", () => (secretServiceOwner() === daemon.pid ? true : undefined), 10_000);
    return new SecretService(daemon);
  }

  async stop(): Promise<void> {
    const exited = new Promise((resolve) => this.daemon.once("exit", resolve));
    this.daemon.kill();
    await exited;
  }
}
