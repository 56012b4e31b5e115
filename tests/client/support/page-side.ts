// Core with the page's side installed as the shell installs it at start-up,
// so that operations called directly ask the system's dialogs (which tests
// answer by spying on window.confirm and window.prompt), mark the document's
// language and capture the create form, as they do in the app.
import { installPageSide } from "../../../client/core/page";
import { shellPageSide } from "../../../client/ui/page-side";

installPageSide(shellPageSide);
