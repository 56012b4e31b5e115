// A term found with one typing mistake: a character inserted, dropped,
// replaced, or two neighbours swapped. The first character must be right —
// people rarely mistype it, and requiring it keeps the search to the few
// places where that character occurs.
export const MIN_TYPO_TERM = 4;

function sameRun(text: string, textFrom: number, term: string, termFrom: number): boolean {
  const length = term.length - termFrom;
  if (textFrom + length > text.length) return false;
  for (let offset = 0; offset < length; offset += 1) {
    if (text.charCodeAt(textFrom + offset) !== term.charCodeAt(termFrom + offset)) return false;
  }
  return true;
}

// How many characters from `start` spell `term` with at most one mistake, or -1.
function spelledWithOneMistake(text: string, start: number, term: string): number {
  let at = 1;
  while (at < term.length && start + at < text.length && text.charCodeAt(start + at) === term.charCodeAt(at)) at += 1;
  if (at === term.length) return term.length;
  const here = start + at;
  if (sameRun(text, here + 1, term, at + 1)) return term.length; // replaced
  const swapped =
    at + 1 < term.length &&
    text.charCodeAt(here) === term.charCodeAt(at + 1) &&
    text.charCodeAt(here + 1) === term.charCodeAt(at) &&
    sameRun(text, here + 2, term, at + 2);
  if (swapped) return term.length;
  if (sameRun(text, here + 1, term, at)) return term.length + 1; // inserted
  if (sameRun(text, here, term, at + 1)) return term.length - 1; // dropped
  return -1;
}

// The first place in `text` that `term` spells with at most one mistake, as [start, end).
export function typoMatch(text: string, term: string): [number, number] | null {
  const first = term[0]!;
  for (let start = text.indexOf(first); start >= 0; start = text.indexOf(first, start + 1)) {
    const length = spelledWithOneMistake(text, start, term);
    if (length > 0) return [start, start + length];
  }
  return null;
}
