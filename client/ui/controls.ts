// What the wiring of controls shares: the shape of an action and the
// reading of a control's arguments and a form's fields.

// Runs for the control that named the action; `event` is its click or change.
export type ControlAction = (control: HTMLElement, event: Event) => void;

export function idOf(control: HTMLElement): string {
  return control.dataset.id ?? "";
}

// The value of a field, or of the checked one of a group of radio buttons.
export function fieldText(form: HTMLFormElement, name: string): string {
  const field = form.elements.namedItem(name);
  return field instanceof RadioNodeList ||
    field instanceof HTMLInputElement ||
    field instanceof HTMLTextAreaElement ||
    field instanceof HTMLSelectElement
    ? field.value
    : "";
}

// Every form's own submission is suppressed.
export function onSubmit(form: Element | null, handler: (form: HTMLFormElement) => void): void {
  if (!(form instanceof HTMLFormElement)) return;
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    handler(form);
  });
}
