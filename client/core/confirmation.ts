// Questions the user answers before a step that cannot be undone. The system
// dialog shows the fixed texts untranslated, so the question is put into the
// user's language here; a text already composed from the catalogue passes
// through unchanged.
import { desktopI18n } from "./i18n";

export function confirmWithUser(question: string): boolean {
  return window.confirm(desktopI18n.staticText(question));
}
