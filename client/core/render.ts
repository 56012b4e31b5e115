// The render pass as the client core sees it. The shell installs the function
// that rebuilds the page from `state`; core operations call `render()` after
// every visible change.
import { pageSide } from "./page";

let renderPage: (() => void) | null = null;

export function setRenderer(renderer: () => void): void {
  renderPage = renderer;
}

export function render(): void {
  // First, so that no render pass, whoever starts it, can lose typed text.
  pageSide().captureCreateForm();
  renderPage?.();
}
