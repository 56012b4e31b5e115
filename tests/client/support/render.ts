// A test that draws the page from a state it has set up looks at it at once:
// the pass runs before `render()` returns.
import { render as requestPass, runRequestedPass } from "../../../client/core/render";

export function render(): void {
  requestPass();
  runRequestedPass();
}
