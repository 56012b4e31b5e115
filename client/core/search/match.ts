// How well an item matches a search, and where. Each word of the query must
// match somewhere; where it matches sets its score — the field first (title,
// then tags, description, body), then the kind of match (a whole word, the
// start of a word, inside a word, with one typing mistake). The item's score
// is the sum over its words.
import { normalizeKind, type Resource } from "../library/resource-record";
import { isPinyinTerm, letterBit, pinyinInitialsMask, pinyinMatch } from "./pinyin";
import type { SearchQuery } from "./query";
import { characterPairs, mayHold } from "./pairs";
import { MIN_TYPO_TERM, typoMatch } from "./typo";

const WHOLE_WORD = 4;
const WORD_START = 3;
const INSIDE = 2;
const TYPO = 1;
const TITLE = 40;
const TAGS = 30;
const DESCRIPTION = 20;
const BODY = 10;

// Tags are searched as one text, each tag after this separator, so that
// "starts a tag" is a test of the character before a match.
const TAG_SEPARATOR = "\u0001";

// What a search needs of an item, made once when the item is first searched
// and kept beside it: a changed item is a new object, so an entry never
// goes stale. Lower-case copies cost nothing where the text has no capitals
// (the same string comes back). Bodies are searched as they are: their
// lower-case copies would take about as much memory as the library itself.
export interface SearchEntry {
  title: string;
  tags: string;
  description: string;
  // Letters that start a pinyin reading of some character of the title or tags.
  pinyinInitials: number;
  // The body's pairs of neighbouring characters, which rule out most bodies
  // for a word without reading them.
  bodyPairs: Int32Array;
}

const entries = new WeakMap<Resource, SearchEntry>();

export function searchEntry(item: Resource): SearchEntry {
  let entry = entries.get(item);
  if (!entry) {
    const title = item.title ?? "";
    const tags = (item.tags ?? []).join(TAG_SEPARATOR);
    entry = {
      title: title.toLowerCase(),
      tags: tags.toLowerCase(),
      description: (item.description ?? "").toLowerCase(),
      pinyinInitials: pinyinInitialsMask(title) | pinyinInitialsMask(tags),
      bodyPairs: characterPairs(item.body ?? ""),
    };
    entries.set(item, entry);
  }
  return entry;
}

function isWordCharacter(code: number): boolean {
  if (code < 0x80) return (code >= 97 && code <= 122) || (code >= 48 && code <= 57) || (code >= 65 && code <= 90);
  if (code >= 0x3400 && code <= 0x9fff) return true; // the common CJK ideographs, without a lookup
  return /[\p{L}\p{N}]/u.test(String.fromCharCode(code));
}

function startsWord(text: string, at: number): boolean {
  return at === 0 || !isWordCharacter(text.charCodeAt(at - 1));
}

function endsWord(text: string, end: number): boolean {
  return end >= text.length || !isWordCharacter(text.charCodeAt(end));
}

function rangeQuality(text: string, start: number, end: number): number {
  if (!startsWord(text, start)) return INSIDE;
  return endsWord(text, end) ? WHOLE_WORD : WORD_START;
}

// A few occurrences are enough to find a word start in any real text.
const OCCURRENCES_TRIED = 8;

function literalQuality(text: string, term: string): number {
  let best = 0;
  let tried = 0;
  for (let at = text.indexOf(term); at >= 0 && tried < OCCURRENCES_TRIED; at = text.indexOf(term, at + 1), tried += 1) {
    best = Math.max(best, rangeQuality(text, at, at + term.length));
    if (best === WHOLE_WORD) break;
  }
  return best;
}

// A word with letters is looked for in a body regardless of case; one
// expression per word serves every body.
const bodyExpressions = new Map<string, RegExp>();
const KEPT_EXPRESSIONS = 64;

function bodyExpression(term: string): RegExp {
  let expression = bodyExpressions.get(term);
  if (!expression) {
    if (bodyExpressions.size >= KEPT_EXPRESSIONS) bodyExpressions.clear();
    expression = new RegExp(term.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "i");
    bodyExpressions.set(term, expression);
  }
  return expression;
}

function bodyQuality(body: string, term: string): number {
  if (term === term.toUpperCase()) return literalQuality(body, term);
  const at = body.search(bodyExpression(term));
  return at < 0 ? 0 : rangeQuality(body, at, at + term.length);
}

// A pinyin match counts as a word start at the start of the title or of a tag.
function pinyinQuality(text: string, term: string): number {
  const range = pinyinMatch(text, term);
  if (!range) return 0;
  return startsWord(text, range[0]) ? WORD_START : INSIDE;
}

// A word of the query as each item is searched for it, worked out once per search.
export interface SearchWord {
  text: string;
  // The bit of its first letter among the pinyin initials, or 0 when it is not tried as pinyin.
  pinyinBit: number;
  // Whether it is looked for as typed, and with one typing mistake.
  exact: boolean;
  typo: boolean;
}

// With `typos`, a word of four or more characters may match with one
// mistake. That search runs only once no item matched every word as typed,
// so a query of one word is then known to match nowhere as typed.
export function searchWords(query: SearchQuery, typos: boolean): SearchWord[] {
  return query.terms.map((text) => {
    const typo = typos && text.length >= MIN_TYPO_TERM;
    return {
      text,
      pinyinBit: isPinyinTerm(text) ? letterBit(text) : 0,
      exact: !(typo && query.terms.length === 1),
      typo,
    };
  });
}

// The word's score in the fields as typed (and as pinyin), or 0. Fields
// are tried from the title down and the first that matches decides, since
// any match in a higher field outranks every match in a lower one. A word
// of one character is looked for in the title and tags only: in longer
// texts nearly every item has it.
function exactScore(item: Resource, entry: SearchEntry, word: SearchWord): number {
  const term = word.text;
  const pinyin = (entry.pinyinInitials & word.pinyinBit) !== 0;
  const title = literalQuality(entry.title, term);
  if (title >= WORD_START) return TITLE + title;
  const titlePinyin = pinyin ? pinyinQuality(item.title ?? "", term) : 0;
  if (title || titlePinyin) return TITLE + Math.max(title, titlePinyin);
  const tags = literalQuality(entry.tags, term);
  if (tags >= WORD_START) return TAGS + tags;
  const tagsPinyin = pinyin ? pinyinQuality(entry.tags, term) : 0;
  if (tags || tagsPinyin) return TAGS + Math.max(tags, tagsPinyin);
  if (term.length === 1) return 0;
  const description = literalQuality(entry.description, term);
  if (description) return DESCRIPTION + description;
  const body = mayHold(entry.bodyPairs, term) ? bodyQuality(item.body ?? "", term) : 0;
  return body ? BODY + body : 0;
}

function termScore(item: Resource, entry: SearchEntry, word: SearchWord): number {
  const exact = word.exact ? exactScore(item, entry, word) : 0;
  if (exact || !word.typo) return exact;
  if (typoMatch(entry.title, word.text)) return TITLE + TYPO;
  if (typoMatch(entry.tags, word.text)) return TAGS + TYPO;
  if (typoMatch(entry.description, word.text)) return DESCRIPTION + TYPO;
  return 0;
}

function hasTagStartingWith(tags: string, wanted: string): boolean {
  for (let at = tags.indexOf(wanted); at >= 0; at = tags.indexOf(wanted, at + 1)) {
    if (at === 0 || tags[at - 1] === TAG_SEPARATOR) return true;
  }
  return false;
}

function passesFilters(item: Resource, entry: SearchEntry, query: SearchQuery): boolean {
  if (query.kind && normalizeKind(item.kind) !== query.kind) return false;
  for (const wanted of query.tags) if (!hasTagStartingWith(entry.tags, wanted)) return false;
  return true;
}

// The item's score for the query and its `words`, or 0 when it is not a result.
export function itemScore(item: Resource, entry: SearchEntry, query: SearchQuery, words: readonly SearchWord[]): number {
  if (!passesFilters(item, entry, query)) return 0;
  let total = 1;
  for (const word of words) {
    const score = termScore(item, entry, word);
    if (score === 0) return 0;
    total += score;
  }
  return total;
}

export function canMatchWithTypos(query: SearchQuery): boolean {
  return query.terms.some((term) => term.length >= MIN_TYPO_TERM);
}
