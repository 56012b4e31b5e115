// What the user has on the page but `state` does not hold — the focus and
// caret, the typed variable values, an opened editor panel — carried over a
// render pass to the same control on the rebuilt page. Renders the user did
// not cause (a notice expiring, a sync finishing) then lose nothing.

interface KeptPage {
  focusId: string | null;
  selection: [number, number] | null;
  variableForm: { itemId: string; values: Map<string, string> } | null;
  openPanels: string[];
}

// Disclosures that keep their open state; the account menu is not among
// them: every render closes it.
const KEPT_PANELS = ["create-metadata-editor", "template-source"];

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
  const inPage = focused instanceof HTMLElement && focused !== root && root.contains(focused) && focused.id !== "";
  const form = root.querySelector<HTMLFormElement>("form#use-form");
  return {
    focusId: inPage ? focused.id : null,
    selection: inPage ? caret(focused) : null,
    variableForm: form
      ? {
          itemId: form.dataset.id ?? "",
          values: new Map([...form.querySelectorAll("textarea")].map((field) => [field.name, field.value])),
        }
      : null,
    openPanels: KEPT_PANELS.filter((id) => root.querySelector<HTMLDetailsElement>(`details#${id}`)?.open === true),
  };
}

export function restorePage(root: HTMLElement, kept: KeptPage): void {
  const form = root.querySelector<HTMLFormElement>("form#use-form");
  if (form && kept.variableForm && form.dataset.id === kept.variableForm.itemId) {
    for (const field of form.querySelectorAll("textarea")) {
      const value = kept.variableForm.values.get(field.name);
      if (value !== undefined) field.value = value;
    }
  }
  for (const id of kept.openPanels) {
    const panel = root.querySelector<HTMLDetailsElement>(`details#${id}`);
    if (panel) panel.open = true;
  }
  if (kept.focusId === null) return;
  const target = root.ownerDocument.getElementById(kept.focusId);
  if (!(target instanceof HTMLElement) || !root.contains(target)) return;
  target.focus({ preventScroll: true });
  if (kept.selection && (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) {
    target.setSelectionRange(...kept.selection);
  }
}
