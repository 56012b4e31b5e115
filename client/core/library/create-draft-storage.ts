// The editor's drafts of the current account: the new item's, and one per
// item being edited (with the version the edit started from). In memory
// always, in client-side storage only while a user with an id is signed in.
import { CREATE_DRAFT_KEY_PREFIX, EDIT_DRAFT_KEY_PREFIX } from "../constants";
import { emptyCreateDraft, hasCreateDraftContent, normalizeCreateDraft, type CreateDraft } from "./create-draft";
import { accountStorageKey, readStored, removeStored, writeStored } from "../platform/storage";
import type { Resource } from "./resource-record";
import { signedInUserId, state, storageAccountId } from "../state";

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
  state.editing = null;
  state.createDraft = readCreateDraft();
  state.createKind = state.createDraft.kind;
}

function editDraftKey(userId: string, itemId: string): string {
  return accountStorageKey(EDIT_DRAFT_KEY_PREFIX, `${userId}.${itemId}`);
}

// Writes the form's draft: the edit's while an item is being edited.
export function writeCreateDraft(value: unknown): void {
  const draft = normalizeCreateDraft(value);
  state.createDraft = draft;
  state.createKind = draft.kind;
  const userId = signedInUserId();
  if (userId === null) return;
  if (state.editing) {
    writeStored(editDraftKey(userId, state.editing.id), JSON.stringify({ ...draft, baseVersion: state.editing.baseVersion }));
    return;
  }
  const key = accountStorageKey(CREATE_DRAFT_KEY_PREFIX, userId);
  if (hasCreateDraftContent(draft)) writeStored(key, JSON.stringify(draft));
  else removeStored(key);
}

// The editor takes the item's unfinished edit, else the item as it is now.
export function beginEdit(item: Resource): void {
  const userId = signedInUserId();
  const stored = userId === null ? null : readStored(editDraftKey(userId, item.id));
  let kept: Record<string, unknown> | null = null;
  try {
    kept = stored === null ? null : (JSON.parse(stored) as Record<string, unknown>);
  } catch {
    kept = null;
  }
  const baseVersion = Number.isSafeInteger(kept?.baseVersion) ? (kept!.baseVersion as number) : (item.version ?? 0);
  state.editing = { id: item.id, baseVersion };
  state.createDraft = normalizeCreateDraft(
    kept ?? {
      body: item.body,
      title: item.title,
      description: item.description ?? "",
      kind: item.kind,
      titleEdited: true,
      descriptionEdited: true,
      kindEdited: true,
    },
  );
  state.createKind = state.createDraft.kind;
}

// Back to the new item's draft; an edit's draft stays for its item.
export function endEditMode(): void {
  if (state.editing) loadCreateDraft();
}

// Once the edit is saved, its draft goes.
export function clearEditDraft(itemId: string): void {
  const userId = signedInUserId();
  if (userId !== null) removeStored(editDraftKey(userId, itemId));
}

export function clearCreateDraft(): void {
  state.createDraft = emptyCreateDraft("prompt");
  state.createKind = "prompt";
  const userId = signedInUserId();
  if (userId !== null) removeStored(accountStorageKey(CREATE_DRAFT_KEY_PREFIX, userId));
}
