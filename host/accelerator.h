// Accelerator texts of global shortcuts ("CmdOrCtrl+Shift+Space"): the
// global-shortcut service's parser, the user-facing validation of a chosen
// window shortcut, the reserved combinations and the normalized text form.
// Pure and platform-independent; a platform backend maps `KeyCombination`
// to its own key codes by following `key_codes()`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"

namespace lumeno {

inline constexpr const char* kDefaultWindowShortcut = "CmdOrCtrl+Shift+Space";
inline constexpr const char* kInsertionShortcut = "CmdOrCtrl+Shift+V";
inline constexpr const char* kSearchShortcut = "CmdOrCtrl+K";

namespace modifier {
inline constexpr std::uint8_t kAlt = 1 << 0;
inline constexpr std::uint8_t kCtrl = 1 << 1;  // also CmdOrCtrl on this platform
inline constexpr std::uint8_t kShift = 1 << 2;
inline constexpr std::uint8_t kSuper = 1 << 3;
}  // namespace modifier

struct KeyCombination {
  std::uint8_t modifiers = 0;  // bit set of modifier::k*
  std::string key;             // one of key_codes(), e.g. "KeyV", "Space", "F5"

  // Equal for equal combinations however they were written, and the same in
  // every run of this build.
  std::uint32_t id() const;
  // A valid accelerator text of this combination: "Ctrl+Alt+Shift+Super+KeyV"
  // with only the modifiers that are set.
  std::string to_string() const;
};

// Every key a shortcut may use, as W3C UI Events `code` names: KeyA–KeyZ,
// Digit0–Digit9, F1–F24, Space, Enter, Tab, Escape, Backspace, Delete, Insert,
// Home, End, PageUp, PageDown, the four arrows, the punctuation keys of the
// main block (Backquote, Minus, Equal, BracketLeft, BracketRight, Backslash,
// Semicolon, Quote, Comma, Period, Slash), Numpad0–Numpad9 and the numpad
// operators, Decimal and Enter.
const std::vector<std::string_view>& key_codes();

// The service's parser: `+`-separated tokens, blanks around them ignored,
// any letter case; modifier tokens first, then exactly one key token (a name
// of key_codes(), or a bare letter or digit). A combination without modifiers
// parses. The error text is English and names the offending token.
Result<KeyCombination> parse_accelerator(const std::string& text);

// Validation of a window shortcut the user chose (text that is not blank):
// the first failing rule gives its Chinese message, the parser's refusal
// follows "快捷键格式无效：". Shift must not be the only modifier.
Result<KeyCombination> validate_accelerator(const std::string& text);

// True for the combinations of kInsertionShortcut and kSearchShortcut.
bool is_reserved(const KeyCombination& combination);

// The comparison form of an accelerator text, e.g. "shift + cmdorctrl+v" →
// "CMDORCTRL+SHIFT+V": modifier names unified and sorted, key last.
std::string normalize_accelerator(const std::string& text);

}  // namespace lumeno
