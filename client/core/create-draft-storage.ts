// The create draft of the current account: in memory always, in client-side
// storage only while a user with an id is signed in.
import { CREATE_DRAFT_KEY_PREFIX } from "./constants";
import { emptyCreateDraft, hasCreateDraftContent, normalizeCreateDraft, type CreateDraft } from "./create-draft";
import { accountStorageKey, readStored, removeStored, writeStored } from "./storage";
import { signedInUserId, state, storageAccountId } from "./state";

export function readCreateDraft(): CreateDraft {
  const stored = readStored(accountStorageKey(CREATE_DRAFT_KEY_PREFIX, storageAccountId()));
  if (stored === null) return emptyCreateDraft(state.createKind);
  try {
    return normalizeCreateDraft(JSON.parse(stored));
  } catch {
    return emptyCreateDraft(state.createKind);
  }
}

export function loadCreateDraft(): void {
  state.createDraft = readCreateDraft();
  state.createKind = state.createDraft.kind;
}

export function writeCreateDraft(value: unknown): void {
  const draft = normalizeCreateDraft(value);
  state.createDraft = draft;
  state.createKind = draft.kind;
  const userId = signedInUserId();
  if (userId === null) return;
  const key = accountStorageKey(CREATE_DRAFT_KEY_PREFIX, userId);
  if (hasCreateDraftContent(draft)) writeStored(key, JSON.stringify(draft));
  else removeStored(key);
}

export function clearCreateDraft(): void {
  state.createDraft = emptyCreateDraft("prompt");
  state.createKind = "prompt";
  const userId = signedInUserId();
  if (userId !== null) removeStored(accountStorageKey(CREATE_DRAFT_KEY_PREFIX, userId));
}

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
