// What core needs from the page, which it never touches itself: the system's
// dialogs, the document's language and the create form's typed text. The
// shell installs the page's side once, at start-up (client/ui/install.ts);
// core reaches it only through `pageSide()`.

export interface PageSide {
  /** The system's yes/no dialog with `question`; true when the user agreed. */
  confirm(question: string): boolean;
  /** The system's text dialog; null when the user cancelled. */
  ask(question: string, initial: string): string | null;
  /** Marks the document's language (`<html lang>`). */
  markLanguage(locale: string): void;
  /** Takes the create form on the page, if one is there, into the create draft. */
  captureCreateForm(): void;
}

// Core without a page: nobody can answer, so a question is declined, and
// there is nothing to mark or capture.
const NO_PAGE: PageSide = {
  confirm: () => false,
  ask: () => null,
  markLanguage: () => undefined,
  captureCreateForm: () => undefined,
};

let page: PageSide = NO_PAGE;

export function installPageSide(side: PageSide): void {
  page = side;
}

export function pageSide(): PageSide {
  return page;
}
