// Latin terms matched against Chinese text by pinyin: full syllables
// (`kehu`), initials (`kh`, and `zh`/`ch`/`sh` as initials), any mix of the
// two (`kehuhf`) and a last syllable typed only in part (`kehuhu` finds
// 客户回复). A character with several readings matches by any of them.
import table from "virtual:pinyin-readings";

const FIRST_HANZI = 0x4e00;
const LAST_HANZI = 0x9fff;

// The table is read into arrays on the first search, not at start-up.
let readings: (readonly string[] | undefined)[] | null = null;

function readingsTable(): (readonly string[] | undefined)[] {
  readings ??= table.split(" ").map((entry) => (entry === "" ? undefined : entry.split(",")));
  return readings;
}

function readingsOf(table: (readonly string[] | undefined)[], code: number): readonly string[] | undefined {
  return code >= FIRST_HANZI && code <= LAST_HANZI ? table[code - FIRST_HANZI] : undefined;
}

const LETTER_A = 97;

// A bit per Latin letter that starts a reading of some character of `text`:
// an item is tried for a term only when the term's first letter is among them.
export function pinyinInitialsMask(text: string): number {
  const table = readingsTable();
  let mask = 0;
  for (let index = 0; index < text.length; index += 1) {
    const forms = readingsOf(table, text.charCodeAt(index));
    if (forms) for (const form of forms) mask |= 1 << (form.charCodeAt(0) - LETTER_A);
  }
  return mask;
}

export function letterBit(term: string): number {
  return 1 << (term.charCodeAt(0) - LETTER_A);
}

// A term is tried as pinyin when it is Latin letters only, and no longer
// than any title could need: the search below is bounded by it.
const MAX_PINYIN_TERM = 64;
export function isPinyinTerm(term: string): boolean {
  return term.length <= MAX_PINYIN_TERM && /^[a-z]+$/.test(term);
}

// Where the characters from `start` on spell `term` from its offset `at`:
// the index after the last character used, or -1. Each character takes a
// whole reading, its initial (one letter, or two for zh/ch/sh), or — as the
// last character — the start of a reading. Several ways can lead to the
// same (character, offset) pair, so a pair that failed once is marked and
// not tried again: the work stays bounded by the text's length times the
// term's, whatever the text and term.
interface Spelling {
  text: string;
  term: string;
  table: (readonly string[] | undefined)[];
  generation: number;
}
let failed = new Uint32Array(1024);
let generation = 0;

function spellFrom(spelling: Spelling, start: number, at: number): number {
  const { text, term, table } = spelling;
  if (at === term.length) return start;
  if (start >= text.length) return -1;
  const forms = readingsOf(table, text.charCodeAt(start));
  if (!forms) return -1;
  const pair = start * (term.length + 1) + at;
  if (failed[pair] === spelling.generation) return -1;
  const rest = term.length - at;
  for (const form of forms) {
    if (form.charCodeAt(0) !== term.charCodeAt(at)) continue;
    if (form.length <= rest) {
      if (term.startsWith(form, at)) {
        const end = spellFrom(spelling, start + 1, at + form.length);
        if (end >= 0) return end;
      }
    } else if (form.startsWith(term.slice(at))) {
      return start + 1;
    }
    if (form.length > 2 && form.charCodeAt(1) === 104 /* h */ && term.charCodeAt(at + 1) === 104) {
      const end = spellFrom(spelling, start + 1, at + 2);
      if (end >= 0) return end;
    }
    const end = spellFrom(spelling, start + 1, at + 1);
    if (end >= 0) return end;
  }
  failed[pair] = spelling.generation;
  return -1;
}

// The first run of characters of `text` that `term` spells, as [start, end).
export function pinyinMatch(text: string, term: string): [number, number] | null {
  const pairs = (text.length + 1) * (term.length + 1);
  if (pairs > failed.length) failed = new Uint32Array(Math.max(pairs, failed.length * 2));
  generation = generation === 0xffffffff ? 1 : generation + 1;
  if (generation === 1) failed.fill(0);
  const spelling: Spelling = { text, term, table: readingsTable(), generation };
  for (let start = 0; start < text.length; start += 1) {
    const end = spellFrom(spelling, start, 0);
    if (end >= 0) return [start, end];
  }
  return null;
}
