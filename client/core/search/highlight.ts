// Where a shown text matches the query's words, for the result rows to mark.
import { isPinyinTerm, pinyinMatch } from "./pinyin";
import { MIN_TYPO_TERM, typoMatch } from "./typo";

export type TextRange = [number, number];

// Enough marks for any row; a word found more often is marked this often.
const MARKS_PER_TERM = 16;

function literalRanges(lower: string, term: string): TextRange[] {
  const ranges: TextRange[] = [];
  for (let at = lower.indexOf(term); at >= 0 && ranges.length < MARKS_PER_TERM; at = lower.indexOf(term, at + term.length)) {
    ranges.push([at, at + term.length]);
  }
  return ranges;
}

function merged(ranges: TextRange[]): TextRange[] {
  ranges.sort((a, b) => a[0] - b[0]);
  const result: TextRange[] = [];
  for (const range of ranges) {
    const last = result[result.length - 1];
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else result.push([...range]);
  }
  return result;
}

// The parts of `text` the words match, in order and not overlapping: the
// words as typed, as pinyin, or — with none of those — with one typing
// mistake. Words shorter than `minLength` are not marked.
export function highlightRanges(text: string, terms: readonly string[], minLength = 1): TextRange[] {
  // Lower-casing a few letters (such as İ) changes the text's length; the
  // marks would then fall in the wrong place, so such a text is matched as it is.
  const lowered = text.toLowerCase();
  const lower = lowered.length === text.length ? lowered : text;
  const ranges: TextRange[] = [];
  for (const term of terms) {
    if (term.length < minLength) continue;
    const found = literalRanges(lower, term);
    const pinyin = isPinyinTerm(term) ? pinyinMatch(text, term) : null;
    if (pinyin) found.push(pinyin);
    const typo = found.length === 0 && term.length >= MIN_TYPO_TERM ? typoMatch(lower, term) : null;
    if (typo) found.push(typo);
    ranges.push(...found);
  }
  return merged(ranges);
}
