// The create draft of the current account: in memory always, in client-side
// storage only while a user with an id is signed in.
import { CREATE_DRAFT_KEY_PREFIX } from "../constants";
import { emptyCreateDraft, hasCreateDraftContent, normalizeCreateDraft, type CreateDraft } from "./create-draft";
import { accountStorageKey, readStored, removeStored, writeStored } from "../platform/storage";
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
