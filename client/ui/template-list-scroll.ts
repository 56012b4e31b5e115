// Selecting a catalog entry rebuilds the page, which would put the catalog
// list back at its top; its scroll offset is carried over.

const TEMPLATE_LIST = ".templates-page .template-list";

// Null when no list is on the page.
export function readTemplateListScrollTop(): number | null {
  return document.querySelector(TEMPLATE_LIST)?.scrollTop ?? null;
}

// On the next turn, after the render that drew the new list.
export function restoreTemplateListScrollTop(value: number | null): void {
  if (value === null) return;
  setTimeout(() => {
    const list = document.querySelector(TEMPLATE_LIST);
    if (list) list.scrollTop = value;
  }, 0);
}
