// A keyboard-only user in the real app, from a fresh profile: every step is
// real key presses sent through the X server, no click and no script moving
// the focus. After each step the focus is where the user goes on from, and
// no step takes more than a handful of Tabs: guest start, a new item, the
// item found again in the launcher, filled and copied, the Team page, and
// the display language changed.
import { afterAll, describe, expect, it } from "vitest";

import { freshDataHome } from "./support/app";
import { hostCall, press } from "./support/desktop";
import { AppPage, typeText, until } from "./support/page";
import { clipboard } from "./support/real-targets";
import { startApp, stopApp, type RunningApp } from "./support/signed-in-app";
import { useReferenceService } from "./support/suite";

useReferenceService();
let running: RunningApp | undefined;
const page = new AppPage(() => running!);

afterAll(async () => {
  if (!running) return;
  await hostCall(running.app, "desktop_keychain_delete", { account: "active" });
  await stopApp(running);
});

// The focused element as a selector would name it: its id, else what it does.
function focused(): Promise<string> {
  return running!.app.execute<string>(`
    const element = document.activeElement;
    if (!element || element === document.body) return "body";
    if (element.id) return "#" + element.id;
    const named = ["action", "view"].find((name) => element.dataset[name] !== undefined);
    return named ? \`[data-\${named}="\${element.dataset[named]}"]\` : element.tagName.toLowerCase();`);
}

async function focusIs(expected: string): Promise<void> {
  await until(`the focus on ${expected}`, async () => ((await focused()) === expected ? true : undefined));
}

// Presses `key` (Tab or shift+Tab) until `target` has the focus, at most
// `limit` times; answers how many it took.
const HANDFUL = 6;
async function tabTo(target: string, key = "Tab", limit = HANDFUL): Promise<number> {
  const path: string[] = [];
  for (let presses = 1; presses <= limit; presses++) {
    const before = await focused();
    press(key);
    // The key has landed once the focus has moved.
    const now = await until(`the focus to leave ${before}`, async () => {
      const current = await focused();
      return current !== before ? current : undefined;
    });
    path.push(now);
    if (now === target) return presses;
  }
  throw new Error(`${target} not reached in ${limit} presses of ${key}: ${path.join(" → ")}`);
}

describe("the app without a mouse", () => {
  it("goes from a guest start to a copied item, the Team page and English with keys alone", async () => {
    running = await startApp(freshDataHome());
    await page.waitForView("auth");
    page.focusApp();

    await tabTo('[data-action="start-guest"]');
    press("Return");
    await page.waitForView("welcome");
    await focusIs("#welcome-title");

    await tabTo('[data-action="start-create"]');
    press("Return");
    await page.waitForView("create");
    await focusIs("#create-body");
    typeText("Translate {{text}} into English");
    await until("the draft", async () => ((await page.fieldValue("#create-body"))?.endsWith("English") ? true : undefined));
    await tabTo("#create-submit");
    press("Return");
    await page.waitForView("detail");
    await focusIs("#use-field-0");

    press("ctrl+k");
    await page.waitForView("launcher");
    await focusIs("#launcher-search");
    typeText("Translate");
    await until("the item selected", async () =>
      (await page.texts(".launcher-result.selected .resource-title"))[0]?.startsWith("Translate") ? true : undefined,
    );
    press("Return");
    await page.waitForView("detail");
    await focusIs("#use-field-0");

    typeText("hello");
    await tabTo("#use-submit");
    press("Return");
    await until("the filled text on the clipboard", () =>
      clipboard.get() === "Translate hello into English" ? true : undefined,
    );
    expect(await focused()).toBe("#use-submit");

    // Esc leads back to the launcher, whose search is right below the top bar.
    press("Escape");
    await page.waitForView("launcher");
    await focusIs("#launcher-search");
    await tabTo('[data-view="teams"]', "shift+Tab");
    press("Return");
    await page.waitForView("guest-team");
    await focusIs("#guest-team-title");

    await tabTo("summary", "shift+Tab");
    press("Return");
    await tabTo('[data-view="settings"]');
    press("Return");
    await page.waitForView("settings");
    await focusIs("#settings-title");
    await tabTo('[data-action="set-ui-locale"]');
    press("End");
    await until("the page in English", async () =>
      (await page.texts("#settings-title"))[0] === "Settings" ? true : undefined,
    );
    expect(await focused()).toBe('[data-action="set-ui-locale"]');
  });
});
