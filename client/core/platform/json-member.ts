// One member's value of a JSON object, cut from the text as written. A
// large answer (a workspace snapshot of megabytes) can then go on to the host
// without being written out again after it has been parsed.

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

function isBlank(code: number): boolean {
  return code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d;
}

function skipBlanks(text: string, at: number): number {
  while (isBlank(text.charCodeAt(at))) at += 1;
  return at;
}

// `at` is an opening quote; the answer is just past its closing quote, the
// first one not escaped by an odd run of backslashes.
function endOfString(text: string, at: number): number {
  for (let from = at + 1; ; ) {
    const quote = text.indexOf('"', from);
    let before = quote - 1;
    while (text.charCodeAt(before) === BACKSLASH) before -= 1;
    if ((quote - 1 - before) % 2 === 0) return quote + 1;
    from = quote + 1;
  }
}

function endOfValue(text: string, at: number): number {
  const first = text.charCodeAt(at);
  if (first === QUOTE) return endOfString(text, at);
  if (first === OPEN_BRACE || first === OPEN_BRACKET) {
    let depth = 0;
    for (let i = at; ; ) {
      const code = text.charCodeAt(i);
      if (code === QUOTE) {
        i = endOfString(text, i);
        continue;
      }
      if (code === OPEN_BRACE || code === OPEN_BRACKET) depth += 1;
      else if ((code === CLOSE_BRACE || code === CLOSE_BRACKET) && --depth === 0) return i + 1;
      i += 1;
    }
  }
  // A number, true, false or null runs to the next blank or delimiter.
  let i = at + 1;
  for (; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (isBlank(code) || code === COMMA || code === CLOSE_BRACE || code === CLOSE_BRACKET) break;
  }
  return i;
}

// The text of the value of the member `name` of the object `json`, exactly
// as written, or undefined when the object has no such member. When a name
// repeats, the last member counts, as JSON.parse takes it.
// REQUIRES: `json` is a JSON object's text that JSON.parse accepts; the scan
// relies on it and checks nothing.
export function memberText(json: string, name: string): string | undefined {
  let found: string | undefined;
  let at = skipBlanks(json, 0) + 1;
  for (;;) {
    at = skipBlanks(json, at);
    if (json.charCodeAt(at) === CLOSE_BRACE) return found;
    const nameEnd = endOfString(json, at);
    const written = json.slice(at, nameEnd);
    // A name with an escape is compared by what it stands for.
    const key = written.includes("\\") ? (JSON.parse(written) as string) : written.slice(1, -1);
    const valueStart = skipBlanks(json, skipBlanks(json, nameEnd) + 1);
    const valueEnd = endOfValue(json, valueStart);
    if (key === name) found = json.slice(valueStart, valueEnd);
    at = skipBlanks(json, valueEnd);
    if (json.charCodeAt(at) === COMMA) at += 1;
  }
}
