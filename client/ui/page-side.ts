// The page's side of what core asks of it (client/core/page.ts): the
// system's dialogs, the document's language, the create form's capture.
import type { PageSide } from "../core/page";
import { saveCreateDraftFromForm } from "./create-form";

export const shellPageSide: PageSide = {
  confirm: (question) => window.confirm(question),
  ask: (question, initial) => window.prompt(question, initial),
  markLanguage: (locale) => {
    document.documentElement.lang = locale;
  },
  captureCreateForm: () => saveCreateDraftFromForm(),
};
