// What the user has on the page but `state` does not hold — the focus and
// caret, the typed variable values, binding and Team form fields, an opened
// panel — carried over a render pass to the same control on the rebuilt
// page. Renders the user did not cause (a notice expiring, a sync finishing)
// then lose nothing.

interface KeptPage {
  focusId: string | null;
  selection: [number, number] | null;
  variableForm: { itemId: string; values: Map<string, string> } | null;
  bindingForm: Map<string, string> | null;
  keptForms: KeptForm[];
  openPanels: string[];
}

// The account binding form: its choices and typed fields, the password
// included, which lives here only for the length of one render pass.
const BINDING_FORM = "form#desktop-bind-account-form";

function bindingFormFields(form: HTMLFormElement): (HTMLInputElement | HTMLSelectElement)[] {
  return [...form.elements].filter(
    (field): field is HTMLInputElement | HTMLSelectElement =>
      (field instanceof HTMLInputElement || field instanceof HTMLSelectElement) && field.name !== "",
  );
}

function keepBindingForm(form: HTMLFormElement | null): Map<string, string> | null {
  if (!form) return null;
  const values = new Map<string, string>();
  for (const field of bindingFormFields(form)) {
    if (field.type !== "radio" || (field as HTMLInputElement).checked) values.set(field.name, field.value);
  }
  return values;
}

function restoreBindingForm(form: HTMLFormElement | null, values: Map<string, string> | null): void {
  if (!form || !values) return;
  for (const field of bindingFormFields(form)) {
    const value = values.get(field.name);
    if (value === undefined) continue;
    if (field.type === "radio") (field as HTMLInputElement).checked = field.value === value;
    else field.value = value;
  }
}

// Forms marked `data-kept-values` (the Teams view's entry forms and
// composer) keep their typed fields while the rebuilt form has the same id
// and key; a new key (another item under edit, a Team just created or
// joined) starts from the form as drawn.
const KEPT_VALUE_FORMS = "form[id][data-kept-values]";

interface KeptForm {
  id: string;
  key: string;
  values: Map<string, string>;
}

function typedFields(form: HTMLFormElement): (HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement)[] {
  return [...form.elements].filter(
    (field): field is HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement =>
      (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement || field instanceof HTMLSelectElement) &&
      field.name !== "",
  );
}

function keepForms(root: HTMLElement): KeptForm[] {
  return [...root.querySelectorAll<HTMLFormElement>(KEPT_VALUE_FORMS)].map((form) => ({
    id: form.id,
    key: form.dataset.keptValues ?? "",
    values: new Map(typedFields(form).map((field) => [field.name, field.value])),
  }));
}

function restoreForms(root: HTMLElement, kept: readonly KeptForm[]): void {
  for (const { id, key, values } of kept) {
    const form = root.ownerDocument.getElementById(id);
    if (!(form instanceof HTMLFormElement) || !root.contains(form) || form.dataset.keptValues !== key) continue;
    for (const field of typedFields(form)) {
      const value = values.get(field.name);
      if (value !== undefined) field.value = value;
    }
  }
}

// Disclosures that keep their open state; the account menu is not among
// them: every render closes it.
const KEPT_PANELS = ["create-metadata-editor", "template-source", "team-entry-disclosure"];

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
    bindingForm: keepBindingForm(root.querySelector<HTMLFormElement>(BINDING_FORM)),
    keptForms: keepForms(root),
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
  restoreBindingForm(root.querySelector<HTMLFormElement>(BINDING_FORM), kept.bindingForm);
  restoreForms(root, kept.keptForms);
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
