// What the user has on the page but `state` does not hold — the focus and
// caret, typed form fields, an opened panel, a list's scroll offset —
// carried over a render pass to the same element on the rebuilt page.
// Renders the user did not cause (a notice expiring, a sync finishing) then
// lose nothing.

// The elements that keep their state, each named once: forms keep their
// named fields (the binding form's password lives here only for the length
// of one render pass), disclosures their open state, lists their scroll
// offset. The account menu is not among them: every render closes it.
const KEPT_ELEMENTS = [
  "form#use-form",
  "form#desktop-bind-account-form",
  "form#team-create-form",
  "form#team-join-form",
  "form#team-content-form",
  "details#create-metadata-editor",
  "details#template-source",
  "details#team-entry-disclosure",
  ".templates-page .template-list",
];

type Field = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

interface KeptElement {
  selector: string;
  owner: string;
  // By field name; a radio button or check box by name and value.
  fields: Map<string, string | boolean>;
  open: boolean;
  scroll: [number, number];
}

// Where the focus was: a control is found again by its id or, without one,
// by what it does (`data-action`, or the view a `data-view` control opens)
// and for which item (`data-id`), and by its place among the controls alike.
type Locator = { id: string } | { action: string; itemId: string | undefined; index: number };

interface KeptPage {
  elements: KeptElement[];
  focus: Locator | null;
  selection: [number, number] | null;
}

// State typed for one item never reaches another: an element drawn for
// another item (`data-id`) or under another `data-kept-values` key (a Team
// just created or joined) starts as drawn.
function owner(element: HTMLElement): string {
  return `${element.dataset.id ?? ""}\n${element.dataset.keptValues ?? ""}`;
}

function namedFields(element: Element): Field[] {
  if (!(element instanceof HTMLFormElement)) return [];
  return [...element.elements].filter(
    (field): field is Field =>
      (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement || field instanceof HTMLSelectElement) &&
      field.name !== "",
  );
}

function checkable(field: Field): field is HTMLInputElement {
  return field.type === "radio" || field.type === "checkbox";
}

function fieldKey(field: Field): string {
  return checkable(field) ? `${field.name}=${field.value}` : field.name;
}

function keepElement(selector: string, element: HTMLElement): KeptElement {
  return {
    selector,
    owner: owner(element),
    fields: new Map(namedFields(element).map((field) => [fieldKey(field), checkable(field) ? field.checked : field.value])),
    open: element instanceof HTMLDetailsElement && element.open,
    scroll: [element.scrollTop, element.scrollLeft],
  };
}

function restoreElement(root: HTMLElement, kept: KeptElement): void {
  const element = root.querySelector<HTMLElement>(kept.selector);
  if (!element || owner(element) !== kept.owner) return;
  for (const field of namedFields(element)) {
    const value = kept.fields.get(fieldKey(field));
    if (value === undefined) continue;
    if (checkable(field)) field.checked = value === true;
    else field.value = String(value);
  }
  if (kept.open && element instanceof HTMLDetailsElement) element.open = true;
  // A new element is at its start already; only an offset needs writing.
  const [top, left] = kept.scroll;
  if (top !== 0) element.scrollTop = top;
  if (left !== 0) element.scrollLeft = left;
}

function actionOf(control: HTMLElement): string | undefined {
  const { action, view } = control.dataset;
  return action ?? (view === undefined ? undefined : `view ${view}`);
}

// Controls with an id are found by it, so never count among these.
function controlsAlike(root: HTMLElement, action: string, itemId: string | undefined): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>("[data-action], [data-view]")].filter(
    (control) => control.id === "" && actionOf(control) === action && control.dataset.id === itemId,
  );
}

function locate(root: HTMLElement, element: HTMLElement): Locator | null {
  if (element.id !== "") return { id: element.id };
  const action = actionOf(element);
  if (action === undefined) return null;
  const itemId = element.dataset.id;
  return { action, itemId, index: controlsAlike(root, action, itemId).indexOf(element) };
}

function find(root: HTMLElement, locator: Locator): HTMLElement | null {
  if ("id" in locator) {
    const element = root.ownerDocument.getElementById(locator.id);
    return element instanceof HTMLElement && root.contains(element) ? element : null;
  }
  return controlsAlike(root, locator.action, locator.itemId)[locator.index] ?? null;
}

function caret(element: Element): [number, number] | null {
  if (!(element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement)) return null;
  try {
    return element.selectionStart === null ? null : [element.selectionStart, element.selectionEnd ?? element.selectionStart];
  } catch {
    // Inputs of some types have no selection.
    return null;
  }
}

export function keepPage(root: HTMLElement): KeptPage {
  const focused = root.ownerDocument.activeElement;
  const inPage = focused instanceof HTMLElement && focused !== root && root.contains(focused);
  return {
    elements: KEPT_ELEMENTS.flatMap((selector) => {
      const element = root.querySelector<HTMLElement>(selector);
      return element ? [keepElement(selector, element)] : [];
    }),
    focus: inPage ? locate(root, focused) : null,
    selection: inPage ? caret(focused) : null,
  };
}

// After the page is drawn and translated, so that a scroll offset applies
// to the page as it will be laid out, and before it is wired, so that
// handlers start from the kept values.
export function restorePage(root: HTMLElement, kept: KeptPage): void {
  for (const element of kept.elements) restoreElement(root, element);
  const target = kept.focus && find(root, kept.focus);
  if (!target) return;
  target.focus({ preventScroll: true });
  if (kept.selection && (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) {
    target.setSelectionRange(...kept.selection);
  }
}
