// The unfinished new item of the create view, as held in memory and stored.
import { normalizeKind, textField, type ResourceKind } from "./resource-record";

// Keys in this order: the stored draft is this record as JSON.
export interface CreateDraft {
  body: string;
  title: string;
  description: string;
  kind: ResourceKind;
  titleEdited: boolean;
  descriptionEdited: boolean;
  kindEdited: boolean;
}

export function emptyCreateDraft(kind: unknown = "prompt"): CreateDraft {
  return normalizeCreateDraft({ kind });
}

export function normalizeCreateDraft(value: unknown): CreateDraft {
  const source = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  return {
    body: textField(source.body),
    title: textField(source.title),
    description: textField(source.description),
    kind: normalizeKind(source.kind),
    titleEdited: source.titleEdited === true,
    descriptionEdited: source.descriptionEdited === true,
    kindEdited: source.kindEdited === true,
  };
}

export function hasCreateDraftContent(value: unknown): boolean {
  const draft = normalizeCreateDraft(value);
  return draft.body.trim() !== "" || draft.title.trim() !== "" || draft.description.trim() !== "" || draft.kind !== "prompt";
}
