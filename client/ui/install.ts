// Installs the shell once, when the client script loads: the renderer and
// the document-wide handlers, in their order.
import { bindNativeInsertEvents } from "../core/handover";
import { setRenderer } from "../core/render";
import { openLinkExternally } from "./external-links";
import { renderPage } from "./shell";
import { closeSyncQueueOnOutsideClick } from "./sync-queue";
import { closeAccountMenuOnOutsideClick } from "./topbar";
import { handleWindowKeydown } from "./window-keys";

setRenderer(renderPage);
document.addEventListener("keydown", handleWindowKeydown);
document.addEventListener("click", closeAccountMenuOnOutsideClick);
document.addEventListener("click", closeSyncQueueOnOutsideClick);
document.addEventListener("click", openLinkExternally);
bindNativeInsertEvents();
