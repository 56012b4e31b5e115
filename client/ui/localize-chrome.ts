// The post-render pass that puts the fixed Chinese texts of a rendered page
// into English.
import { desktopI18n } from "../core/i18n";

// Item titles, descriptions, bodies and previews, variable values, the service
// address and member names: user content that a language change never rewrites.
const PROTECTED_CONTENT = [
  "pre",
  "code",
  "textarea",
  ".resource-title",
  ".detail-description",
  ".resource-sub",
  ".template-body",
  ".fixed-endpoint",
  ".member-row strong",
  ".member-row small",
].join(", ");

const TRANSLATED_ATTRIBUTES = ["placeholder", "aria-label", "title"] as const;

// Matches every text: leading white space, core, trailing white space.
const SURROUNDING_WHITE_SPACE = /^(\s*)([\s\S]*?)(\s*)$/;

/**
 * Replaces, in English only, every fixed Chinese text under `root` that has an
 * entry: whole text nodes outside protected content (their surrounding white
 * space kept) and the placeholder, aria-label and title attributes everywhere.
 */
export function localizeDesktopChrome(root: Element | null | undefined): void {
  if (!root || desktopI18n.locale !== "en-US") return;

  // Collect first: replacing text while walking would disturb the walk.
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const textNodes: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) textNodes.push(node as Text);

  for (const node of textNodes) {
    const parent = node.parentElement;
    if (!parent || parent.closest(PROTECTED_CONTENT)) continue;
    const [, leading, core, trailing] = SURROUNDING_WHITE_SPACE.exec(node.data)!;
    const english = desktopI18n.staticText(core);
    if (english !== core) node.data = leading + english + trailing;
  }

  const selector = TRANSLATED_ATTRIBUTES.map((name) => `[${name}]`).join(", ");
  for (const element of root.querySelectorAll(selector)) {
    for (const name of TRANSLATED_ATTRIBUTES) {
      const value = element.getAttribute(name);
      if (!value) continue;
      const english = desktopI18n.staticText(value);
      if (english !== value) element.setAttribute(name, english);
    }
  }
}
