// Markup for the views. Every interpolation is escaped unless it is itself
// markup built by `html`, so text from state, the service, the host or the
// user cannot become markup by accident; only the literal parts of a
// template are trusted.

export class Markup {
  constructor(readonly text: string) {}

  toString(): string {
    return this.text;
  }
}

// `false`, `null` and `undefined` draw nothing, so `${condition && html`…`}`
// reads as intended; lists are drawn item by item.
export type Interpolation = Markup | string | number | boolean | null | undefined | readonly Interpolation[];

const REFERENCES: Readonly<Record<string, string>> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (character) => REFERENCES[character]!);
}

function draw(value: Interpolation): string {
  if (value instanceof Markup) return value.text;
  if (Array.isArray(value)) return value.map(draw).join("");
  if (value === null || value === undefined || typeof value === "boolean") return "";
  return escapeHtml(String(value));
}

export function html(literals: TemplateStringsArray, ...values: Interpolation[]): Markup {
  let text = literals[0]!;
  values.forEach((value, index) => {
    text += draw(value) + literals[index + 1]!;
  });
  return new Markup(text);
}

// The content of a `pre` or `textarea`. The parser drops a line feed right
// after their start tag, so one is put there for it to drop instead of the
// text's own first line feed.
export function preformatted(text: string): Markup {
  return html`\n${text}`;
}
