// The shell on a jsdom page: the renderer and the document handlers as the
// client script installs them, a page container, a signed-in user and a
// scripted host.
import { readFileSync } from "node:fs";

import "../../../client/ui/install";
import { desktopI18n } from "../../../client/core/i18n";
import { render } from "./render";
import type { Resource } from "../../../client/core/library/resource-record";
import { state, type UserRecord } from "../../../client/core/state";
import { resetState } from "./state";

export function item(id: string, fields: Partial<Resource> = {}): Resource {
  return { id, title: `条目 ${id}`, body: "正文", workspace_id: "personal", source: "personal", ...fields };
}

// The start document's page container and live regions, as it ships.
const START_DOCUMENT_BODY = /<body>([\s\S]*?)<script/.exec(readFileSync("assets/index.html.in", "utf8"))![1]!;

export type HostAnswer = (args: Record<string, unknown>) => unknown;

// A host that answers the named commands; any other command fails as the
// real bridge does. Returns the calls made.
export function installHost(answers: Record<string, HostAnswer> = {}): { command: string; args: Record<string, unknown> }[] {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  window.lumenoHost = {
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      const answer = answers[command];
      if (!answer) throw new Error(`Command ${command} not found`);
      return answer(args);
    },
    listen: () => () => {},
  };
  return calls;
}

// A fresh page container, the initial state and a registered user on the
// home view (no render yet), in Chinese.
export function startSignedIn(user: Partial<UserRecord> = {}): void {
  resetState();
  desktopI18n.setLocale("zh-CN");
  localStorage.clear();
  document.body.innerHTML = START_DOCUMENT_BODY;
  state.user = { id: "u1", email: "me@example.com", account_state: "registered", ...user };
  state.syncState = "synced";
  state.view = "home";
}

export function page(): HTMLElement {
  return document.getElementById("app")!;
}

export function show(view: typeof state.view): HTMLElement {
  state.view = view;
  render();
  return page();
}

export function control(selector: string): HTMLElement {
  const element = page().querySelector<HTMLElement>(selector);
  if (!element) throw new Error(`no ${selector} on the page`);
  return element;
}

export function texts(selector: string): string[] {
  return [...page().querySelectorAll(selector)].map((element) => element.textContent!.replace(/\s+/g, " ").trim());
}

export function key(init: KeyboardEventInit, target: EventTarget = document.activeElement ?? document.body): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

export function typeInto(field: HTMLInputElement | HTMLTextAreaElement, value: string): void {
  field.value = value;
  field.dispatchEvent(new InputEvent("input", { bubbles: true }));
}
