// The render pass as the client core sees it. The shell installs the function
// that rebuilds the page from `state`; core operations call `render()` after
// every visible change. Requests made in one task share one pass: it runs when
// the task's code has finished (an event handler or timer wrapped in
// `asTask`), else in a microtask, so an operation that changes state three
// times rebuilds the page once.
import { pageSide } from "./page";
import { state } from "./state";

let renderPage: (() => void) | null = null;
let passRequested = false;
// Whose page is on screen: the account it was drawn for.
let drawnFor: string | null = null;

export function setRenderer(renderer: () => void): void {
  renderPage = renderer;
}

export function render(): void {
  if (passRequested) return;
  passRequested = true;
  queueMicrotask(runRequestedPass);
}

export function runRequestedPass(): void {
  if (!passRequested) return;
  passRequested = false;
  // First, so that no pass can lose typed text. A create form drawn for an
  // account whose session has since ended is not this session's draft: whoever
  // ended it kept the form first.
  const account = state.user?.id ?? null;
  if (account === drawnFor) pageSide().captureCreateForm();
  renderPage?.();
  drawnFor = account;
}

// An entry point of the client (an event listener, a timer, a host event):
// the pass it asked for is on the page when it returns, so a handler started
// from inside another one (a focus change, a submit) sees the new page.
export function asTask<A extends unknown[]>(handler: (...args: A) => void): (...args: A) => void {
  return (...args) => {
    try {
      handler(...args);
    } finally {
      runRequestedPass();
    }
  };
}
