// The create form's fields taken into the create draft: on each edit, and
// before anything (a render pass, leaving the view) could lose them.
import { writeCreateDraft } from "../core/library/create-draft-storage";
import { state } from "../core/state";

function formField(form: HTMLFormElement, name: string): HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement | null {
  const field = form.elements.namedItem(name);
  return field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement || field instanceof HTMLSelectElement
    ? field
    : null;
}

// Captures the create form (the one on the page when none is given) into the
// draft; does nothing when no create form is on screen. The view marks a field
// the user changed by hand with data-user-edited="true".
export function saveCreateDraftFromForm(form?: HTMLFormElement | null): void {
  const target = form ?? document.getElementById("create-form");
  if (!(target instanceof HTMLFormElement)) return;
  // A form drawn for one item's edit (data-id) keeps only that edit's draft:
  // once the editor has moved on, it is nobody's.
  if ((target.dataset.id ?? null) !== (state.editing?.id ?? null)) return;
  const edited = (name: string) => formField(target, name)?.dataset.userEdited === "true";
  writeCreateDraft({
    body: formField(target, "body")?.value ?? "",
    title: formField(target, "title")?.value ?? "",
    description: formField(target, "description")?.value ?? "",
    kind: formField(target, "kind")?.value || "prompt",
    titleEdited: edited("title"),
    descriptionEdited: edited("description"),
    kindEdited: edited("kind"),
  });
}
