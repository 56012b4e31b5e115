// What the launcher's search text asks for: words that must all match, and
// filters written into the text itself — `#tag` for a tag, `kind:prompt` or
// `kind:skill` for a kind (a value's start is enough: `kind:sk`).
import type { ResourceKind } from "../library/resource-record";

export interface QueryFilter {
  // The filter as written in the search text, which removing it takes out.
  token: string;
  // The kind it limits to; a tag filter has none.
  kind: ResourceKind | null;
}

export interface SearchQuery {
  terms: string[];
  // Tag filters, lower-cased: an item needs a tag that starts with each.
  tags: string[];
  kind: ResourceKind | null;
  filters: QueryFilter[];
}

// Bounds that keep a pasted page of text from making each keystroke slow:
// longer words and further words are not searched for.
export const MAX_TERM_LENGTH = 64;
export const MAX_TERMS = 12;

const KIND_PREFIX = "kind:";
const KINDS: readonly [string, ResourceKind][] = [
  ["prompt", "prompt"],
  ["skill", "content_skill"],
  ["content_skill", "content_skill"],
];

// Invisible format characters (direction marks, zero-width joiners) would
// make a typed word differ from the same word in an item.
const FORMAT_CHARACTERS = /\p{Cf}/gu;

export function searchTokens(text: string): string[] {
  return text.split(/\s+/u).filter((token) => token !== "");
}

function kindOf(value: string): ResourceKind | null {
  if (value === "") return null;
  return KINDS.find(([name]) => name.startsWith(value))?.[1] ?? null;
}

export function parseQuery(text: string): SearchQuery {
  const query: SearchQuery = { terms: [], tags: [], kind: null, filters: [] };
  for (const token of searchTokens(text)) {
    const word = token.replace(FORMAT_CHARACTERS, "").toLowerCase().slice(0, MAX_TERM_LENGTH);
    if (word === "" || word === "#") continue;
    if (word.startsWith("#")) {
      query.tags.push(word.slice(1));
      query.filters.push({ token, kind: null });
      continue;
    }
    if (word.startsWith(KIND_PREFIX)) {
      const kind = kindOf(word.slice(KIND_PREFIX.length));
      if (kind) {
        query.kind = kind;
        query.filters.push({ token, kind });
        continue;
      }
      // `kind:` still being typed, or a value that names no kind: no filter yet.
      if (word === KIND_PREFIX) continue;
    }
    if (query.terms.length < MAX_TERMS) query.terms.push(word);
  }
  return query;
}

// The search text without one of its filters.
export function withoutFilter(text: string, token: string): string {
  const tokens = searchTokens(text);
  const index = tokens.indexOf(token);
  if (index >= 0) tokens.splice(index, 1);
  return tokens.join(" ");
}
