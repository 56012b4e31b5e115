// Reading and driving the app's page in an end-to-end test: which view is on
// screen, clicks (through the page or with the real pointer), typing, fields
// and screenshots. Takes the running app by a getter, since a test may
// restart it.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

import { eventually, press } from "./desktop";
import { SCREENSHOTS, type RunningApp } from "./signed-in-app";
import { alive } from "./webdriver";

// The accessibility engine, put into the page by the test (the app never ships it).
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

export function xdotool(...args: string[]): void {
  execFileSync("xdotool", args, { stdio: "ignore" });
}

// Closes `running`'s window with Alt+F4, as its close button does through the
// window manager, and waits for the process to end; reports the time it
// took, `during` what. A process still alive after the bound is killed.
export async function closeThroughWindowManager(running: RunningApp, during: string): Promise<void> {
  const pid = Number(/= (\d+)/.exec(execFileSync("xprop", ["-id", running.window, "_NET_WM_PID"], { encoding: "utf8" }))![1]);
  xdotool("windowactivate", "--sync", running.window);
  const closed = Date.now();
  xdotool("key", "alt+F4");
  try {
    // A generous bound for a loaded machine; the time it took is reported.
    await eventually("the process to end", () => (alive(pid) ? undefined : true), 5_000);
    console.log(`the process ended ${Date.now() - closed} ms after its window was closed during ${during}`);
  } finally {
    if (alive(pid)) process.kill(pid, "SIGKILL");
    await running.app.close();
  }
}

// xdotool's typing drops line feeds: each line break is a press of Return.
export function typeText(text: string): void {
  text.split("\n").forEach((line, index) => {
    if (index > 0) press("Return");
    if (line !== "") xdotool("type", "--delay", "30", line);
  });
}

// Bounds are generous: the app may share the machine with builds.
export function until<T>(what: string, probe: () => T | undefined | Promise<T | undefined>): Promise<T> {
  return eventually(what, probe, 20_000);
}

export class AppPage {
  constructor(private readonly running: () => RunningApp) {}

  private execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.running().app.execute<T>(script, ...args);
  }

  // The view on screen, by the class of its page.
  currentView(): Promise<string> {
    return this.execute<string>(`
      const view = document.querySelector("#app .page > section, #app .page > .loading-state");
      return view ? view.className : "";`);
  }

  async waitForView(view: string): Promise<void> {
    await until(`the ${view} view`, async () => ((await this.currentView()) === `${view}-page` ? true : undefined));
  }

  // Clicks through the page's own handlers (navigation needs no real pointer).
  async clickControl(selector: string): Promise<void> {
    const found = await this.execute<boolean>(
      `const control = document.querySelector(arguments[0]); if (!control) return false; control.click(); return true;`,
      selector,
    );
    if (!found) throw new Error(`no ${selector} on the page`);
  }

  // A real pointer click, which counts as the user's gesture (the clipboard needs one).
  async pointerClick(selector: string): Promise<void> {
    const centre = await this.execute<[number, number] | null>(
      `const control = document.querySelector(arguments[0]);
       if (!control) return null;
       control.scrollIntoView({ block: "center" });
       const box = control.getBoundingClientRect();
       return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`,
      selector,
    );
    if (!centre) throw new Error(`no ${selector} on the page`);
    xdotool("mousemove", "--window", this.running().window, String(centre[0]), String(centre[1]), "click", "1");
  }

  // Clicks a control whose operation asks first, checks the question and
  // answers it with OK. The click runs after the script that schedules it: a
  // script during which a dialog opens is cut short, so its answer means nothing.
  async clickAndConfirm(selector: string, question: string): Promise<void> {
    if (!(await this.execute<boolean>("return !!document.querySelector(arguments[0])", selector))) {
      throw new Error(`no ${selector} on the page`);
    }
    await this.execute(
      "const control = document.querySelector(arguments[0]); setTimeout(() => control.click(), 0);",
      selector,
    ).catch(() => undefined);
    const app = this.running().app;
    const asked = await until("the confirmation dialog", () => app.alertText().catch(() => undefined));
    if (asked !== question) throw new Error(`the dialog asked ${JSON.stringify(asked)}, not ${JSON.stringify(question)}`);
    await app.acceptAlert();
  }

  focusApp(): void {
    xdotool("windowactivate", "--sync", this.running().window);
  }

  async focus(selector: string): Promise<void> {
    const found = await this.execute<boolean>(
      `const field = document.querySelector(arguments[0]); if (!field) return false; field.focus(); return true;`,
      selector,
    );
    if (!found) throw new Error(`no ${selector} on the page`);
  }

  focusedId(): Promise<string> {
    return this.execute<string>("return document.activeElement ? document.activeElement.id : ''");
  }

  fieldValue(selector: string): Promise<string | null> {
    return this.execute<string | null>(
      `const field = document.querySelector(arguments[0]); return field ? field.value : null;`,
      selector,
    );
  }

  // Sets a field as typing would, with the events its handlers listen to.
  async fillField(selector: string, value: string): Promise<void> {
    const found = await this.execute<boolean>(
      `const field = document.querySelector(arguments[0]);
       if (!field) return false;
       field.value = arguments[1];
       field.dispatchEvent(new Event("input", { bubbles: true }));
       field.dispatchEvent(new Event("change", { bubbles: true }));
       return true;`,
      selector,
      value,
    );
    if (!found) throw new Error(`no ${selector} on the page`);
  }

  // Chinese left on an English page: text and translated attributes of the
  // page outside user content (titles, bodies, names, typed fields), which
  // keeps its own language.
  chineseFixedTexts(): Promise<string[]> {
    return this.execute<string[]>(`
      const userContent = "pre, code, textarea, .resource-title, .detail-description, .resource-sub, "
        + ".template-body, .fixed-endpoint, .member-row strong, .member-row small, .team-avatar, .favorite-description";
      const han = /\\p{Script=Han}/u;
      const app = document.getElementById("app");
      const found = [];
      const walker = document.createTreeWalker(app, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.parentElement.closest(userContent) && han.test(node.data)) found.push(node.data.trim());
      }
      for (const element of app.querySelectorAll("[placeholder], [aria-label], [title]")) {
        for (const name of ["placeholder", "aria-label", "title"]) {
          const value = element.getAttribute(name);
          if (value && han.test(value)) found.push(value);
        }
      }
      return found;`);
  }

  texts(selector: string): Promise<string[]> {
    return this.execute<string[]>(
      `return [...document.querySelectorAll(arguments[0])].map((element) => element.textContent.trim());`,
      selector,
    );
  }

  async waitForNotice(kind: string, text: string): Promise<void> {
    await until(`the notice ${text}`, async () =>
      (await this.texts(`.notice.${kind} .notice-text`)).includes(text) ? true : undefined,
    );
  }

  // Waits until the page is ready for a picture: fonts and images loaded,
  // and the layout the same over two drawn frames (a resize or a late style
  // has reached it).
  async settle(): Promise<void> {
    await until("the page to settle", () =>
      this.running()
        .app.executeAsync<boolean>(
          `await document.fonts.ready;
           if (![...document.images].every((image) => image.complete)) return false;
           const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
           const layout = () => [innerWidth, document.documentElement.scrollWidth, document.documentElement.scrollHeight,
             ...[...document.querySelectorAll("#app *")].slice(0, 400).map((element) => element.getBoundingClientRect().width)].join();
           const before = layout();
           await frame();
           await frame();
           return layout() === before;`,
        )
        .then((settled) => settled || undefined),
    );
  }

  // What a user would see as broken in the current layout: a page wider than
  // the window, a top bar on more than one row, and controls or headings
  // reaching outside it or cutting their text (a deliberate ellipsis, and
  // what scrolls inside a scrolling strip, excepted).
  layoutProblems(): Promise<string[]> {
    return this.execute<string[]>(`
      const width = document.documentElement.clientWidth;
      const problems = [];
      if (document.documentElement.scrollWidth > width) {
        problems.push("the page is " + document.documentElement.scrollWidth + " px wide in a " + width + " px window");
      }
      const name = (element) => element.tagName.toLowerCase() + (element.id ? "#" + element.id : "")
        + (element.className && typeof element.className === "string" ? "." + element.className.trim().split(/\s+/).join(".") : "")
        + ' "' + (element.textContent || element.getAttribute("aria-label") || "").trim().slice(0, 40) + '"';
      const scrolls = (element) => {
        for (let up = element.parentElement; up; up = up.parentElement) {
          if (/auto|scroll/.test(getComputedStyle(up).overflowX)) return true;
        }
        return false;
      };
      // The top bar is one row: nothing in it wraps to a second line or is
      // squeezed to a sliver, and the logo mark keeps its square.
      const bar = document.querySelector(".topbar-inner");
      if (bar) {
        const row = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--topbar-height"));
        if (bar.getBoundingClientRect().height > row + 0.5) {
          problems.push("the top bar is " + Math.round(bar.getBoundingClientRect().height) + " px high, more than its one row of " + row);
        }
        // The lines its text is laid out on: boxes of its text that overlap
        // in height share a line.
        const lines = (element) => {
          const boxes = [];
          const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (node.data.trim() === "") continue;
            const range = document.createRange();
            range.selectNodeContents(node);
            boxes.push(...[...range.getClientRects()].filter((box) => box.width > 0));
          }
          boxes.sort((one, other) => one.top - other.top);
          let count = 0;
          let bottom = -Infinity;
          for (const box of boxes) {
            if (box.top >= bottom - 1) count += 1;
            bottom = box.top >= bottom - 1 ? box.bottom : Math.max(bottom, box.bottom);
          }
          return count;
        };
        for (const element of bar.querySelectorAll(".brand-name, .brand-tagline, .topbar-nav-button, .account-menu > summary, .sync-queue-toggle")) {
          if (element.getClientRects().length > 0 && lines(element) > 1) problems.push(name(element) + " wraps to " + lines(element) + " lines");
        }
        // A control the bar had no room for is squeezed to a sliver.
        for (const element of bar.querySelectorAll("button, summary")) {
          const width = element.getBoundingClientRect().width;
          if (element.getClientRects().length > 0 && width < 24) problems.push(name(element) + " is squeezed to " + Math.round(width) + " px");
        }
        const mark = bar.querySelector(".brand-mark");
        if (mark && Math.abs(mark.getBoundingClientRect().width - mark.getBoundingClientRect().height) > 0.5) {
          problems.push("the logo mark is squeezed to " + Math.round(mark.getBoundingClientRect().width) + " × " + Math.round(mark.getBoundingClientRect().height));
        }
      }
      for (const element of document.querySelectorAll("#app button, #app a, #app input, #app select, #app textarea, #app h1, #app h2, #app h3, #app summary")) {
        const style = getComputedStyle(element);
        const box = element.getBoundingClientRect();
        if (style.visibility === "hidden" || box.width === 0 || box.height === 0 || scrolls(element)) continue;
        if (box.left < -1 || box.right > width + 1) {
          problems.push(name(element) + " reaches outside the window (" + Math.round(box.left) + " to " + Math.round(box.right) + " of " + width + ")");
        }
        const cuts = element.scrollWidth > element.clientWidth + 1 && style.overflowX !== "visible" && style.textOverflow !== "ellipsis";
        if (cuts && !/^(input|textarea|select)$/i.test(element.tagName)) problems.push(name(element) + " cuts its text");
      }
      return problems;`);
  }

  // axe-core's findings on the whole document, every rule it runs by
  // default, one line per rule with the elements it found at fault.
  async accessibilityViolations(): Promise<string[]> {
    const app = this.running().app;
    if (!(await app.execute<boolean>("return typeof window.axe === 'object'"))) await app.execute(AXE_SOURCE);
    return app.executeAsync<string[]>(`
      const { violations } = await axe.run(document, { resultTypes: ["violations"] });
      return violations.map((rule) => rule.id + " (" + rule.impact + "): "
        + rule.nodes.map((node) => node.target.join(" ") + " — " + node.failureSummary.replace(/\\s+/g, " ")).join("; "));`);
  }

  // Saves the window as build/screenshots/NAME.png for review.
  screenshot(name: string): string {
    mkdirSync(SCREENSHOTS, { recursive: true });
    const file = join(SCREENSHOTS, `${name}.png`);
    execFileSync("import", ["-window", this.running().window, file], { stdio: "ignore" });
    return file;
  }
}
