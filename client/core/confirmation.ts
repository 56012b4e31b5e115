// Questions put to the user in the system's dialogs, which the page opens.
// The dialogs show their texts as given, so the fixed Chinese texts are put
// into the user's language here; a text already composed from the catalogue
// passes through unchanged.
import { desktopI18n } from "./i18n";
import { pageSide } from "./page";

// Before a step that cannot be undone.
export function confirmWithUser(question: string): boolean {
  return pageSide().confirm(desktopI18n.staticText(question));
}

// A short text; none when the user cancels.
export function askUserForText(question: string, initial: string): string | null {
  return pageSide().ask(desktopI18n.staticText(question), initial);
}
