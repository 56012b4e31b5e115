// A scripted system browser for browser sign-in. The host's hand-over program
// (`xdg-open`, found on the PATH given to the host) is a small script that
// passes each address to this process; the test decides what the "browser"
// then does with the page, and its last step lands on the host's real
// loopback listener.
import { chmod, mkdtemp, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

// Any running reference service: the client tests' own or the end-to-end one.
interface Service {
  server: { url: string };
}

export interface ScriptedBrowser {
  // For startHost: puts the scripted `xdg-open` first on the PATH.
  hostEnv: Record<string, string>;
  // Every address handed over, in order.
  opened: string[];
  // Runs for each address after the hand-over has returned.
  onOpen: (url: string) => Promise<void>;
  // Failures of onOpen, which the test would otherwise not see.
  failures: unknown[];
  stop(): Promise<void>;
}

const OPENER_SCRIPT = `#!/usr/bin/env node
fetch(process.env.LUMENO_TEST_BROWSER, { method: "POST", body: process.argv[2] }).then(
  (response) => process.exit(response.ok ? 0 : 1),
  () => process.exit(1),
);
`;

export async function startScriptedBrowser(): Promise<ScriptedBrowser> {
  const bin = await mkdtemp(join(tmpdir(), "lumeno-browser-"));
  await writeFile(join(bin, "xdg-open"), OPENER_SCRIPT);
  await chmod(join(bin, "xdg-open"), 0o755);

  const browser: ScriptedBrowser = {
    hostEnv: {},
    opened: [],
    onOpen: async () => undefined,
    failures: [],
    async stop() {
      await new Promise((resolve) => server.close(resolve));
      await rm(bin, { recursive: true, force: true });
    },
  };
  const server = createServer((request, response) => {
    let url = "";
    request.on("data", (chunk: Buffer) => (url += chunk.toString()));
    request.on("end", () => {
      browser.opened.push(url);
      response.end();
      browser.onOpen(url).catch((error: unknown) => browser.failures.push(error));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  browser.hostEnv = {
    PATH: `${bin}:${process.env.PATH ?? ""}`,
    LUMENO_TEST_BROWSER: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`,
  };
  return browser;
}

// The page of an address the client built for its fixed service origin,
// fetched from the test service.
async function authorizePage(service: Service, url: string): Promise<string> {
  const routed = new URL(url);
  const page = await fetch(`${service.server.url}${routed.pathname}${routed.search}`, {
    headers: { "Accept-Language": "zh-CN" },
  });
  return page.text();
}

// Submits the sign-in page as a user would ("sign-in" with the credentials,
// or "cancel") and answers where the service redirects to.
export async function submitSignInPage(
  service: Service,
  url: string,
  fields: { action: "sign-in"; email: string; password: string } | { action: "cancel" },
): Promise<string> {
  const page = await authorizePage(service, url);
  const request = /name="request" value="([^"]*)"/.exec(page)?.[1];
  if (!request) throw new Error(`no sign-in form on the page: ${page.slice(0, 200)}`);
  const response = await fetch(`${service.server.url}/api/v1/auth/oauth/authorize`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded", "Accept-Language": "zh-CN" },
    body: new URLSearchParams({ request, ...fields }),
    redirect: "manual",
  });
  const location = response.headers.get("location");
  if (response.status !== 302 || !location) throw new Error(`sign-in page answered ${response.status}`);
  return location;
}

// Follows a redirect to the host's loopback listener.
export async function followRedirect(location: string): Promise<void> {
  const answer = await fetch(location);
  if (!answer.ok) throw new Error(`loopback listener answered ${answer.status}`);
}
