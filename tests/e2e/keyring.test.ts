// A keyring that does not answer (locked behind an unlock prompt nobody
// answers; here its daemon is stopped): the window goes on painting and
// answering, the credential call answers once the keyring runs again, and
// closing the window ends the process without waiting for the keyring.
import { afterEach, expect, it } from "vitest";

import { freshDataHome } from "./support/app";
import { eventually, hostCall, PAINT_PROBE, probeColour } from "./support/desktop";
import { AppPage, closeThroughWindowManager, until } from "./support/page";
import { secretServiceOwner } from "./support/secret-service";
import { startApp, stopApp, type RunningApp } from "./support/signed-in-app";
import { useDesktop } from "./support/suite";

useDesktop();

let running: RunningApp | undefined;

afterEach(async () => {
  if (!running) return;
  await stopApp(running);
  running = undefined;
});

it("keeps the window painting and answering while a credential call waits for a stopped keyring", async () => {
  running = await startApp(freshDataHome(), "zh-CN");
  const { app, window } = running;
  await new AppPage(() => running!).waitForView("auth");
  expect(await hostCall(app, "desktop_keychain_set", { account: "stalled", value: "kept" })).toEqual({ ok: null });
  await app.execute(PAINT_PROBE);
  const answer = async () => (await app.execute<unknown>("return window.keychainAnswer ?? null")) ?? undefined;

  const daemon = secretServiceOwner()!;
  process.kill(daemon, "SIGSTOP");
  try {
    const started = Date.now();
    await app.execute(`window.lumenoHost.invoke("desktop_keychain_get", { account: "stalled" }).then(
      (value) => { window.keychainAnswer = { ok: value }; },
      (error) => { window.keychainAnswer = { error: error.message }; });`);
    // Well inside the host's 10 s bound for a call to the keyring: every
    // bridge call answers at once and every round paints, while the
    // credential call is still waiting.
    const answerTimes: number[] = [];
    let colour = probeColour(window);
    while (Date.now() - started < 3_000) {
      const asked = Date.now();
      expect(await hostCall(app, "desktop_get_window_shortcut")).toHaveProperty("ok");
      answerTimes.push(Date.now() - asked);
      colour = await eventually("a newly painted frame", () => {
        const now = probeColour(window);
        return now !== colour ? now : undefined;
      }, 3_000);
    }
    console.log(`bridge answers while the keyring was stopped: ${answerTimes.join(", ")} ms`);
    expect(Math.max(...answerTimes)).toBeLessThan(2_000);
    expect(await answer()).toBeUndefined();
  } finally {
    process.kill(daemon, "SIGCONT");
  }
  expect(await until("the credential call's answer", answer)).toEqual({ ok: "kept" });
});

it("ends the process at once when the window closes while credential calls wait for a stopped keyring", async () => {
  const closing = await startApp(freshDataHome(), "zh-CN");
  running = closing;
  await new AppPage(() => closing).waitForView("auth");

  const daemon = secretServiceOwner()!;
  process.kill(daemon, "SIGSTOP");
  try {
    // One call waiting for the keyring and two queued behind it: each would
    // wait for the host's 10 s bound.
    await closing.app.execute(`for (const account of ["one", "two", "three"]) {
      window.lumenoHost.invoke("desktop_keychain_get", { account }).catch(() => undefined);
    }`);
    running = undefined;
    await closeThroughWindowManager(closing, "a keyring stall");
  } finally {
    process.kill(daemon, "SIGCONT");
  }
});
