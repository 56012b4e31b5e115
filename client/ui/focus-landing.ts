// Where the focus goes when the user arrives somewhere new: a keyboard user
// must not start again from the top of the page after every step. A view
// names its landing with `autofocus` (the field the user came for: the
// search, the first variable, the composer's first field); without one, its
// heading takes the focus, so that Tab continues from the top of the view.
import { state } from "../core/state";

// What counts as arriving somewhere new: another view, another item's page,
// another Team, another item in the editor.
function currentPlace(): string {
  switch (state.view) {
    case "detail":
      return `detail\n${state.selectedId ?? ""}`;
    case "create":
      return `create\n${state.editing?.id ?? ""}`;
    case "teams":
      return `teams\n${state.activeTeamId}`;
    default:
      return state.view;
  }
}

function landingField(root: HTMLElement): HTMLElement | null {
  return root.querySelector<HTMLElement>(".page [autofocus]");
}

export interface Whereabouts {
  place: string;
  // The landing field drawn before the pass, by id.
  field: string | null;
}

let lastPlace = "";

export function noteWhereabouts(root: HTMLElement): Whereabouts {
  return { place: lastPlace, field: landingField(root)?.id ?? null };
}

// After the pass has restored the kept focus: a new place, or a landing
// field that was not there before (a composer just opened), takes it.
export function landOnArrival(root: HTMLElement, before: Whereabouts): void {
  const place = currentPlace();
  lastPlace = place;
  const field = landingField(root);
  const opened = field !== null && field.id !== before.field;
  if (place === before.place && !opened) return;
  // Headings are drawn with tabindex="-1": focusable from here, not a Tab stop.
  (field ?? root.querySelector<HTMLElement>(".page h1"))?.focus();
}
