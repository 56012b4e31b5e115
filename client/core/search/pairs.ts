// Which pairs of neighbouring characters a long text holds, as 1,024 bits:
// a word can only be in the text when every pair of it is. Scanning every
// body of a large library for a word it lacks takes several frames; this
// test rules out nearly every body without reading it. Latin letters count
// in lower case; characters with no case (digits, punctuation, CJK) as
// they are. Any other character has case rules of its own, so a pair with
// one is left out on both sides: the test never rules out a body that has
// the word.
const BITS = 1024;
const WORDS = BITS / 32;
const UNKNOWN = -1;

function pairCode(code: number): number {
  if (code >= 65 && code <= 90) return code + 32;
  if (code < 0x80) return code;
  // CJK symbols and punctuation, kana, CJK ideographs, full-width forms.
  if ((code >= 0x3000 && code <= 0x9fff) || (code >= 0xff00 && code <= 0xffef)) return code;
  return UNKNOWN;
}

function bitOf(first: number, second: number): number {
  return (Math.imul(first, 0x9e3779b1) ^ second) & (BITS - 1);
}

export function characterPairs(text: string): Int32Array {
  const bits = new Int32Array(WORDS);
  let previous = UNKNOWN;
  for (let index = 0; index < text.length; index += 1) {
    const code = pairCode(text.charCodeAt(index));
    if (previous !== UNKNOWN && code !== UNKNOWN) {
      const bit = bitOf(previous, code);
      bits[bit >>> 5]! |= 1 << (bit & 31);
    }
    previous = code;
  }
  return bits;
}

// Whether `text`'s pairs may hold the lower-case `term`.
export function mayHold(pairs: Int32Array, term: string): boolean {
  let previous = UNKNOWN;
  for (let index = 0; index < term.length; index += 1) {
    const code = pairCode(term.charCodeAt(index));
    if (previous !== UNKNOWN && code !== UNKNOWN) {
      const bit = bitOf(previous, code);
      if ((pairs[bit >>> 5]! & (1 << (bit & 31))) === 0) return false;
    }
    previous = code;
  }
  return true;
}
