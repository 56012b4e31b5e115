// The create view's behaviour: opening it, the suggestions while the user
// types (without a render pass), and saving the new item.
import { clearCreateDraft, clearEditDraft, endEditMode } from "../core/library/create-draft-storage";
import { duplicateResource } from "../core/library/duplicate";
import { saveEditedResource } from "../core/library/edit";
import { openCreate, openCreatedResource, openEdit } from "../core/navigation";
import { saveNewPersonalResource } from "../core/library/new-resource";
import { markOnboardingDone } from "../core/settings/preferences";
import { state } from "../core/state";
import { extractPromptMetadata, type PromptMetadata } from "../core/library/prompt-metadata";
import { createSuggestionMarkup } from "./create";
import { saveCreateDraftFromForm } from "./create-form";
import { localizeDesktopChrome } from "./localize-chrome";

type FormField = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

function field(form: HTMLFormElement, name: "body" | "title" | "description" | "kind"): FormField {
  return form.elements.namedItem(name) as FormField;
}

const SUGGESTED_FIELDS = ["title", "description", "kind"] as const;

function focusBodyAtEnd(): void {
  setTimeout(() => {
    const body = document.getElementById("create-body");
    if (!(body instanceof HTMLTextAreaElement)) return;
    body.focus();
    body.setSelectionRange(body.value.length, body.value.length);
  }, 0);
}

export function openCreateEditor(kind: unknown = "prompt"): void {
  openCreate(kind);
  focusBodyAtEnd();
}

export function openDuplicateEditor(id: string): void {
  if (duplicateResource(id)) focusBodyAtEnd();
}

function replaceSuggestionPanel(metadata: PromptMetadata): void {
  const panel = document.getElementById("create-metadata");
  if (!panel) return;
  panel.innerHTML = createSuggestionMarkup(metadata).text;
  localizeDesktopChrome(panel);
}

// Replaces the suggestion panel and fills every field the user has not
// marked. The caller captures the form into the draft.
function updateCreateMetadata(form: HTMLFormElement, metadata: PromptMetadata): void {
  replaceSuggestionPanel(metadata);
  for (const name of SUGGESTED_FIELDS) {
    const target = field(form, name);
    if (target.dataset.userEdited !== "true") target.value = metadata[name];
  }
}

export function onCreateBodyInput(form: HTMLFormElement): void {
  updateCreateMetadata(form, extractPromptMetadata(field(form, "body").value));
  saveCreateDraftFromForm(form);
}

// Input in the title or description, or a change of the kind.
export function onCreateFieldEdited(form: HTMLFormElement, edited: FormField): void {
  edited.dataset.userEdited = "true";
  saveCreateDraftFromForm(form);
}

export function regenerateMetadata(form: HTMLFormElement): void {
  for (const name of SUGGESTED_FIELDS) delete field(form, name).dataset.userEdited;
  updateCreateMetadata(form, extractPromptMetadata(field(form, "body").value));
  saveCreateDraftFromForm(form);
}

export function clearCreateFormInputs(form: HTMLFormElement): void {
  for (const name of ["body", "title", "description"] as const) field(form, name).value = "";
  field(form, "kind").value = "prompt";
  for (const name of SUGGESTED_FIELDS) delete field(form, name).dataset.userEdited;
  const editor = form.querySelector("details.metadata-editor");
  if (editor instanceof HTMLDetailsElement) editor.open = false;
  replaceSuggestionPanel(extractPromptMetadata(""));
}

// A second submit before the first item is stored would store it twice.
let saving = false;

export async function submitCreateForm(form: HTMLFormElement): Promise<void> {
  const input = {
    body: field(form, "body").value,
    title: field(form, "title").value,
    description: field(form, "description").value,
    kind: field(form, "kind").value,
  };
  if (saving || input.body.trim() === "") return;
  saving = true;
  const editedId = state.editing?.id;
  try {
    if (editedId) {
      await saveEditedResource(input, (resource) => {
        saving = false;
        clearEditDraft(editedId);
        endEditMode();
        openCreatedResource(resource.id);
      });
      return;
    }
    await saveNewPersonalResource(input, (resource) => {
      saving = false;
      clearCreateDraft();
      clearCreateFormInputs(form);
      markOnboardingDone();
      openCreatedResource(resource.id);
    });
  } finally {
    saving = false;
  }
}

export function openEditEditor(id: string): void {
  openEdit(id);
  focusBodyAtEnd();
}
