// The browser hand-over and the sign-in listener of lumeno-host-cli.exe under
// Wine. The hand-over goes rundll32 → Wine's browser hand-over → xdg-open,
// here a script that records its arguments; the listener is answered from
// Linux, as the browser would.
import { execFile } from "node:child_process";
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterEach, expect, it } from "vitest";

import { WineHostCli } from "./support/wine-host-cli";

const run = promisify(execFile);
let cli: WineHostCli | undefined;
let scratch: string | undefined;

afterEach(async () => {
  await cli?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
  cli = scratch = undefined;
});

async function waitFor<T>(read: () => Promise<T | undefined>, what: string, limitMs = 30_000): Promise<T> {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await read();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

it("hands a web address to the system browser as one argument, unchanged", async () => {
  scratch = await mkdtemp(join(tmpdir(), "lumeno-browser-"));
  const record = join(scratch, "opened");
  const opener = join(scratch, "xdg-open");
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$#" "$@" > "${record}.tmp" && mv "${record}.tmp" "${record}"\n`);
  await chmod(opener, 0o755);
  cli = new WineHostCli({ PATH: `${scratch}:${process.env.PATH}` });

  const url = "https://service.lumeno.test/authorize?client_id=desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Foauth%2Fcallback&state=a~b#top";
  expect(await cli.ok("desktop_open_external", { url })).toBeNull();
  const opened = await waitFor(() => readFile(record, "utf8").catch(() => undefined), "xdg-open to run");
  expect(opened).toBe(`1\n${url}\n`);
  expect(await cli.error("desktop_open_external", { url: "file:///etc/passwd" })).toBe("only http(s) URLs may be opened externally");
});

it("takes the browser's callback on the loopback listener, past stray connections", async () => {
  cli = new WineHostCli();
  const redirect = String(await cli.ok("desktop_start_oauth_callback"));
  expect(redirect).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/oauth\/callback$/);
  const port = Number(new URL(redirect).port);
  const waited = cli.call("desktop_wait_oauth_callback");

  // A connection that never writes, and requests that are not the callback,
  // leave the sign-in waiting.
  const silent = connect(port, "127.0.0.1");
  await new Promise((resolve) => silent.once("connect", resolve));
  const refused = await run("curl", ["-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", redirect]);
  expect(refused.stdout).toBe("405");
  const wrongPath = await run("curl", ["-s", "-o", "/dev/null", "-w", "%{http_code}", `http://127.0.0.1:${port}/other?code=x`]);
  expect(wrongPath.stdout).toBe("400");

  const page = await run("curl", ["-s", `${redirect}?code=c0de&state=s%20t`]);
  expect(page.stdout).toContain("登录已返回 Lumeno");
  expect(await waited).toEqual({ ok: "code=c0de&state=s%20t" });
  silent.destroy();
});
