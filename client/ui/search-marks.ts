// A result's text with the parts the search words match marked. The text
// is the item's own and is escaped piece by piece like any other.
import { highlightRanges } from "../core/search/highlight";
import { html, type Markup } from "./markup";

export function markedText(text: string, terms: readonly string[], minLength = 1): Markup {
  const ranges = terms.length > 0 ? highlightRanges(text, terms, minLength) : [];
  if (ranges.length === 0) return html`${text}`;
  const parts: Markup[] = [];
  let from = 0;
  for (const [start, end] of ranges) {
    parts.push(html`${text.slice(from, start)}<mark>${text.slice(start, end)}</mark>`);
    from = end;
  }
  parts.push(html`${text.slice(from)}`);
  return html`${parts}`;
}
