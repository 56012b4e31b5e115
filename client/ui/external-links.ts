// Links that the views show (a template's source, for one) leave the app for
// the user's browser: the web view itself only ever shows the start document.
import { invoke } from "../core/platform/host";
import { setNotice } from "../core/notices";
import { errorMessage } from "../core/platform/request-error";

export function openLinkExternally(event: MouseEvent): void {
  const link = (event.target as Element | null)?.closest?.("a[href]");
  if (!(link instanceof HTMLAnchorElement)) return;
  const href = link.getAttribute("href") ?? "";
  // In-page anchors such as the "#" of a link without an address stay here.
  if (href.startsWith("#")) {
    if (link.target === "_blank") event.preventDefault();
    return;
  }
  event.preventDefault();
  // Another scheme (the help view's mailto:) would take the web view away from
  // the start document, and the host hands only web addresses on: it stays put.
  if (!/^https?:\/\//i.test(href)) return;
  invoke("desktop_open_external", { url: href }).catch((error: unknown) => setNotice(errorMessage(error), "error"));
}
