// What the wiring of controls shares: the shape of an action, the adding of
// a listener and the reading of a control's arguments and a form's fields.
import { asTask } from "../core/render";

// Runs for the control that named the action; `event` is its click or change.
export type ControlAction = (control: HTMLElement, event: Event) => void;

// Every listener the shell adds: the render pass its handler asked for has
// run when it returns.
export function listen<E extends Event>(
  target: EventTarget | null | undefined,
  type: string,
  handler: (event: E) => void,
): void {
  target?.addEventListener(type, asTask(handler as (event: Event) => void));
}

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
  listen(form, "submit", (event) => {
    event.preventDefault();
    handler(form);
  });
}
