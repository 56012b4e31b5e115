// Placeholders in an item body: a name between `{{` and `}}`.

// `{{`, optional blanks, the shortest run without braces, optional blanks, `}}`.
const PLACEHOLDER = /\{\{\s*([^{}]+?)\s*\}\}/g;

// The distinct non-blank names in order of first appearance.
export function extractVariables(body: string): string[] {
  const names: string[] = [];
  for (const match of body.matchAll(PLACEHOLDER)) {
    const name = match[1]!.trim();
    if (name !== "" && !names.includes(name)) names.push(name);
  }
  return names;
}

// One pass over the body: inserted values are not scanned again, and a
// placeholder without a value stays exactly as written.
export function renderTemplate(body: string, values: Readonly<Record<string, string>>): string {
  return body.replace(PLACEHOLDER, (placeholder, run: string) => {
    const name = run.trim();
    return Object.hasOwn(values, name) ? values[name]! : placeholder;
  });
}

export function removePlaceholders(text: string): string {
  return text.replace(PLACEHOLDER, "");
}
