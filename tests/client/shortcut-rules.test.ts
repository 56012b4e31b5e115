import { beforeEach, describe, expect, it } from "vitest";

import { desktopI18n } from "../../client/core/i18n";
import {
  hasWindowShortcutConflict,
  normalizeShortcutEvent,
  shortcutConflictKey,
  shortcutDisplayValue,
  shortcutKeyFromEvent,
} from "../../client/core/settings/shortcut-rules";

beforeEach(() => {
  desktopI18n.setLocale("zh-CN");
});

describe("the display form of a shortcut", () => {
  it.each([
    ["CmdOrCtrl+Shift+Space", "windows", "Ctrl+Shift+Space"],
    ["CmdOrCtrl+Shift+Space", "linux", "Ctrl+Shift+Space"],
    ["CmdOrCtrl+Shift+Space", "macos", "⌘⇧Space"],
    ["CmdOrCtrl+Alt+J", "macos", "⌘⌥J"],
    ["Alt+Shift+KeyL", "linux", "Alt+Shift+KeyL"],
    ["", "linux", "已停用"],
  ] as const)("%s on %s reads %s", (shortcut, platform, shown) => {
    expect(shortcutDisplayValue(shortcut, platform)).toBe(shown);
  });
});

describe("the conflict key", () => {
  it.each([
    ["CmdOrCtrl+Shift+V", "CMDORCTRL+SHIFT+V"],
    [" shift + commandOrControl + v ", "CMDORCTRL+SHIFT+V"],
    ["Option+Control+K", "ALT+CTRL+K"],
    ["Super+X", "COMMAND+X"],
    ["cmd+Alt+X", "ALT+COMMAND+X"],
    ["Ctrl++", "CTRL"],
    ["Ctrl+A+B", "CTRL+B"],
    ["", ""],
  ])("%j → %j", (value, key) => {
    expect(shortcutConflictKey(value)).toBe(key);
  });

  it.each([
    ["CmdOrCtrl+Shift+V", true],
    ["shift+cmdorcontrol+v", true],
    ["CmdOrCtrl+K", true],
    ["commandorctrl + k", true],
    // CmdOrCtrl and Ctrl stay distinct here; the host refuses these itself.
    ["Ctrl+Shift+V", false],
    ["Ctrl+K", false],
    ["CmdOrCtrl+Alt+K", false],
    ["CmdOrCtrl+Shift+Space", false],
    ["", false],
  ])("%j conflicts: %s", (value, conflicts) => {
    expect(hasWindowShortcutConflict(value)).toBe(conflicts);
  });
});

const press = (init: Partial<KeyboardEvent>) => ({
  key: "",
  code: "",
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...init,
});

describe("the key of a key press", () => {
  it.each([
    [{ code: "KeyJ", key: "j" }, "J"],
    // The physical key counts, not the layout's character.
    [{ code: "KeyQ", key: "a" }, "Q"],
    [{ code: "Digit7", key: "&" }, "7"],
    [{ code: "F1", key: "F1" }, "F1"],
    [{ code: "F24", key: "F24" }, "F24"],
    [{ code: "Space", key: " " }, "Space"],
    [{ code: "BracketLeft", key: "[" }, "BracketLeft"],
    [{ code: "PageDown", key: "PageDown" }, "PageDown"],
    [{ code: "IntlRo", key: "ろ" }, "ろ"],
    [{ code: "Numpad5", key: "5" }, "5"],
    [{ code: "F25", key: "F25" }, ""],
    [{ code: "Escape", key: "Escape" }, ""],
    [{ code: "NumpadEnter", key: "Enter" }, ""],
  ])("%j → %j", (event, keyPart) => {
    expect(shortcutKeyFromEvent(press(event))).toBe(keyPart);
  });
});

describe("the shortcut of a key press", () => {
  it.each([
    [{ code: "KeyK", key: "k", ctrlKey: true, altKey: true }, "CmdOrCtrl+Alt+K"],
    [{ code: "KeyJ", key: "J", metaKey: true, shiftKey: true, altKey: true }, "CmdOrCtrl+Alt+Shift+J"],
    [{ code: "Space", key: " ", ctrlKey: true, shiftKey: true }, "CmdOrCtrl+Shift+Space"],
    [{ code: "KeyA", key: "A", shiftKey: true }, ""],
    [{ code: "Tab", key: "Tab", shiftKey: true }, ""],
    [{ code: "KeyA", key: "A", altKey: true, shiftKey: true }, "Alt+Shift+A"],
    [{ code: "KeyA", key: "a" }, ""],
    [{ code: "ShiftLeft", key: "Shift", shiftKey: true }, ""],
    [{ code: "ControlLeft", key: "Control", ctrlKey: true }, ""],
    [{ code: "MetaLeft", key: "Meta", metaKey: true }, ""],
    [{ code: "CapsLock", key: "CapsLock", ctrlKey: true }, ""],
    [{ code: "Escape", key: "Escape", ctrlKey: true }, ""],
  ])("%j → %j", (event, shortcut) => {
    expect(normalizeShortcutEvent(press(event))).toBe(shortcut);
  });
});
