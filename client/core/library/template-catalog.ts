// The service's template catalog in the client's form, and its cache in
// client-side storage (shared by every account of the machine).
import { TEMPLATE_CACHE_KEY } from "../constants";
import { isRecord, normalizeKind, textField, type ResourceKind } from "./resource-record";
import { readStored, writeStored } from "../platform/storage";

export interface CatalogItem {
  id: string;
  templateId: string;
  templateVersion: number;
  kind: ResourceKind;
  title: string;
  description: string;
  body: string;
  tags: string[];
  source: "server";
  sourceRepository: string;
  sourceUrl: string;
  sourceCommitSHA: string;
  sourceLicense: string;
  language: string;
  updatedAt: string;
}

export function isUsableCatalogItem(value: unknown): value is CatalogItem {
  return (
    isRecord(value) &&
    typeof value.id === "string" &&
    typeof value.templateId === "string" &&
    typeof value.title === "string" &&
    typeof value.body === "string" &&
    value.source === "server"
  );
}

// The catalog item of one received entry, or null when the entry has no
// usable published version.
export function templateResource(entry: unknown, loadedAt: string = new Date().toISOString()): CatalogItem | null {
  if (!isRecord(entry) || !isRecord(entry.published) || typeof entry.published.body !== "string") return null;
  const published = entry.published;
  const source = isRecord(published.source) ? published.source : {};
  const version = published.version as number;
  const item = {
    id: `server-template-${String(entry.id)}-v${String(version)}`,
    templateId: entry.id,
    templateVersion: version,
    kind: normalizeKind(published.kind),
    title: typeof published.title === "string" && published.title !== "" ? published.title : entry.slug,
    description: textField(published.description),
    body: published.body,
    tags: Array.isArray(published.tags) ? published.tags.filter((tag): tag is string => typeof tag === "string") : [],
    source: "server",
    sourceRepository: textField(source.repository),
    sourceUrl: textField(source.url),
    sourceCommitSHA: textField(source.commit_sha),
    sourceLicense: textField(source.license),
    language: textField(published.language),
    updatedAt: typeof entry.updated_at === "string" && entry.updated_at !== "" ? entry.updated_at : loadedAt,
  };
  return isUsableCatalogItem(item) ? item : null;
}

export function readTemplateCache(): CatalogItem[] {
  const stored = readStored(TEMPLATE_CACHE_KEY);
  if (stored === null) return [];
  try {
    const parsed: unknown = JSON.parse(stored);
    return Array.isArray(parsed) ? parsed.filter(isUsableCatalogItem) : [];
  } catch {
    return [];
  }
}

export function persistTemplateCache(items: readonly CatalogItem[]): void {
  writeStored(TEMPLATE_CACHE_KEY, JSON.stringify(items));
}
