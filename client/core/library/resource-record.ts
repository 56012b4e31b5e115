// The library item record as the client holds, stores and exchanges it.
// Service fields are snake case; the client adds its own in camel case.

export type ResourceKind = "prompt" | "content_skill";

export interface VariableDescriptor {
  name: string;
  type: "text";
  required: boolean;
}

// The client always describes a variable as optional text.
export function variableDescriptors(names: readonly string[]): VariableDescriptor[] {
  return names.map((name) => ({ name, type: "text", required: false }));
}

export interface TemplateOrigin {
  templateId: string;
  templateVersion: number;
  sourceCommitSHA: string;
}

export interface Resource {
  id: string;
  title: string;
  body: string;
  workspace_id?: string;
  kind?: string;
  description?: string;
  variables?: VariableDescriptor[];
  tags?: string[];
  version?: number;
  etag?: string;
  created_at?: string;
  updated_at?: string;
  latest_release_id?: string;
  release_id?: string;
  favorite?: boolean;
  sample?: boolean;
  source?: "personal" | "team" | "server";
  createdAt?: string;
  updatedAt?: string;
  lastUsedAt?: string;
  templateOrigin?: TemplateOrigin;
  [field: string]: unknown;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A text field of a received record; anything but a string reads as empty.
export function textField(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// A number field of a received record; anything but a finite number reads as
// the fallback.
export function numberField(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

// Every kind other than `content_skill` counts as `prompt`.
export function normalizeKind(kind: unknown): ResourceKind {
  return kind === "content_skill" ? "content_skill" : "prompt";
}

export function isUsableResource(value: unknown): value is Resource {
  return (
    isRecord(value) && typeof value.id === "string" && typeof value.title === "string" && typeof value.body === "string"
  );
}
