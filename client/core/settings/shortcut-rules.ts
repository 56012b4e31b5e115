// The client's rules for window-shortcut texts: how one reads on screen, the
// key under which two spellings compare equal, and the shortcut a key press
// makes. Accelerators are written as the host reads them: modifiers first
// (`CmdOrCtrl`, `Alt`, `Shift`), then one key.
import { DESKTOP_PLATFORM, WINDOW_SHORTCUT_RESERVED, type DesktopPlatform } from "../constants";
import { desktopI18n } from "../i18n";

const MAC_SYMBOLS: Readonly<Record<string, string>> = { CmdOrCtrl: "⌘", Alt: "⌥", Shift: "⇧" };
const NAMES: Readonly<Record<string, string>> = { CmdOrCtrl: "Ctrl", Alt: "Alt", Shift: "Shift" };

/** "Ctrl+Shift+Space" (on macOS "⌘⇧Space"); an empty shortcut reads as disabled. */
export function shortcutDisplayValue(shortcut: string, platform: DesktopPlatform = DESKTOP_PLATFORM): string {
  if (shortcut === "") return desktopI18n.t("settings.shortcut.disabled");
  const mac = platform === "macos";
  const parts = shortcut.split("+").map((part) => (mac ? MAC_SYMBOLS : NAMES)[part] ?? part);
  return parts.join(mac ? "" : "+");
}

const MODIFIER_ALIASES: Readonly<Record<string, string>> = {
  CMDORCTRL: "CMDORCTRL",
  CMDORCONTROL: "CMDORCTRL",
  COMMANDORCTRL: "CMDORCTRL",
  COMMANDORCONTROL: "CMDORCTRL",
  OPTION: "ALT",
  ALT: "ALT",
  CONTROL: "CTRL",
  CTRL: "CTRL",
  COMMAND: "COMMAND",
  CMD: "COMMAND",
  SUPER: "COMMAND",
  SHIFT: "SHIFT",
};

/**
 * The form under which two spellings of one combination compare equal:
 * sorted modifier names, then the key. `CmdOrCtrl` and `Ctrl` stay distinct.
 */
export function shortcutConflictKey(value: string): string {
  const modifiers: string[] = [];
  let key = "";
  for (const piece of value.split("+")) {
    const part = piece.trim().toUpperCase();
    if (part === "") continue;
    const modifier = MODIFIER_ALIASES[part];
    if (modifier) modifiers.push(modifier);
    else key = part;
  }
  return [...modifiers.sort(), ...(key ? [key] : [])].join("+");
}

const RESERVED_KEYS = WINDOW_SHORTCUT_RESERVED.map(shortcutConflictKey);

/** True when `value` is one of the combinations the window shortcut may not take. */
export function hasWindowShortcutConflict(value: string): boolean {
  const key = shortcutConflictKey(value);
  return key !== "" && RESERVED_KEYS.includes(key);
}

const NAMED_KEYS = new Set([
  "Space", "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote", "BracketLeft", "BracketRight",
  "Backquote", "Minus", "Equal", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter", "Tab",
  "Backspace", "Delete", "Home", "End", "PageUp", "PageDown",
]);

type KeyPress = Pick<KeyboardEvent, "code" | "key">;

/** The key part of a press, from its physical key; "" when it has none. */
export function shortcutKeyFromEvent(event: KeyPress): string {
  const { code, key } = event;
  const letterOrDigit = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(code);
  if (letterOrDigit) return letterOrDigit[1] ?? letterOrDigit[2]!;
  if (/^F(?:[1-9]|1[0-9]|2[0-4])$/.test(code) || NAMED_KEYS.has(code)) return code;
  // Counted in characters, so one astral character is still one.
  return [...key].length === 1 ? key.toUpperCase() : "";
}

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "Meta", "OS", "CapsLock", "NumLock", "ScrollLock"]);

type ShortcutPress = KeyPress & Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** Shift and one key: ordinary typing (capitals, Shift+Tab), never a window shortcut. */
export function isShiftOnlyPress(event: ShortcutPress): boolean {
  return (
    event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey &&
    !MODIFIER_KEYS.has(event.key) && shortcutKeyFromEvent(event) !== ""
  );
}

/** The accelerator a press makes, or "" (a lone modifier, no modifier or Shift alone, an unmappable key). */
export function normalizeShortcutEvent(event: ShortcutPress): string {
  if (MODIFIER_KEYS.has(event.key) || isShiftOnlyPress(event)) return "";
  const key = shortcutKeyFromEvent(event);
  if (key === "") return "";
  const modifiers = [
    ...(event.metaKey || event.ctrlKey ? ["CmdOrCtrl"] : []),
    ...(event.altKey ? ["Alt"] : []),
    ...(event.shiftKey ? ["Shift"] : []),
  ];
  return modifiers.length === 0 ? "" : [...modifiers, key].join("+");
}
