// Installs the shell once, when the client script loads: the page's side of
// core, the renderer and the document-wide handlers, in their order.
import { bindNativeInsertEvents } from "../core/library/handover";
import { installPageSide } from "../core/page";
import { hostBridge } from "../core/platform/host";
import { setRenderer } from "../core/render";
import { listen } from "./controls";
import { openLinkExternally } from "./external-links";
import { searchOnWindowShown } from "./navigation";
import { shellPageSide } from "./page-side";
import { renderPage } from "./shell";
import { closeSyncQueueOnOutsideClick } from "./sync-queue";
import { closeAccountMenuOnOutsideClick } from "./topbar";
import { handleWindowKeydown } from "./window-keys";

installPageSide(shellPageSide);
setRenderer(renderPage);
listen(document, "keydown", handleWindowKeydown);
listen(document, "click", closeAccountMenuOnOutsideClick);
listen(document, "click", closeSyncQueueOnOutsideClick);
listen(document, "click", openLinkExternally);
bindNativeInsertEvents();
hostBridge()?.listen("desktop-window-shown", searchOnWindowShown);
