/*
 * Parses, checks, identifies and normalizes accelerator texts. split_at_plus cuts a text into
 * pieces, and find_modifier matches each upper-cased piece against kModifierTokens. key_code_of
 * maps the one remaining token to an entry of key_codes(). parse_accelerator builds a
 * KeyCombination from these. validate_accelerator applies user-facing rules before and after the
 * parser, and is_reserved compares a combination with the two reserved shortcuts both by id() and
 * by normalized text. The order of key_codes() is shared by everything here, because id() encodes
 * positions in that list.
 */
#include "accelerator.h"

#include <algorithm>

#include "bridge/text.h"

namespace lumeno {
namespace {

// One accepted spelling of a modifier. Several spellings share one bit and one normalized name,
// e.g. both "OPTION" and "ALT" set kAlt and normalize to "ALT".
struct ModifierToken {
  std::string_view token;       // upper case
  std::uint8_t bit;             // what it means on this platform
  std::string_view normalized;  // its name in the normalized accelerator
};

// CmdOrCtrl means Ctrl here but keeps its own name when texts are compared.
constexpr ModifierToken kModifierTokens[] = {
    {"ALT", modifier::kAlt, "ALT"},
    {"OPTION", modifier::kAlt, "ALT"},
    {"CTRL", modifier::kCtrl, "CTRL"},
    {"CONTROL", modifier::kCtrl, "CTRL"},
    {"SHIFT", modifier::kShift, "SHIFT"},
    {"SUPER", modifier::kSuper, "COMMAND"},
    {"CMD", modifier::kSuper, "COMMAND"},
    {"COMMAND", modifier::kSuper, "COMMAND"},
    {"CMDORCTRL", modifier::kCtrl, "CMDORCTRL"},
    {"CMDORCONTROL", modifier::kCtrl, "CMDORCTRL"},
    {"COMMANDORCTRL", modifier::kCtrl, "CMDORCTRL"},
    {"COMMANDORCONTROL", modifier::kCtrl, "CMDORCTRL"},
};

// Only the ASCII letters a–z change. Every other byte, including each byte of a UTF-8 multibyte
// character, passes through unchanged, so comparisons of non-ASCII text stay byte-exact.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// REQUIRES: `upper` is upper case.
const ModifierToken* find_modifier(std::string_view upper) {
  // A linear scan over the table. Its tokens are distinct, so the first match is the only one:
  // "Ctrl" upper-cases to "CTRL" and yields the kCtrl entry.
  for (const ModifierToken& m : kModifierTokens) {
    if (m.token == upper) return &m;
  }
  return nullptr;
}

// Every '+' is a separator, so "Ctrl++" gives ["Ctrl", "", ""] and an empty text gives one empty
// piece. The callers reject or skip empty pieces.
std::vector<std::string> split_at_plus(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t plus; (plus = text.find('+', start)) != std::string::npos; start = plus + 1) {
    pieces.push_back(text.substr(start, plus - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The key code a key token names, or "" when it names none.
std::string key_code_of(const std::string& token) {
  // A single character is named directly: "v" becomes "KeyV" and "7" becomes "Digit7". Any other
  // single character, such as ",", falls through to the list search and matches nothing, because
  // every listed code is at least two characters long.
  if (token.size() == 1) {
    const char c = ascii_upper(token)[0];
    if (c >= 'A' && c <= 'Z') return std::string("Key") + c;
    if (c >= '0' && c <= '9') return std::string("Digit") + c;
  }
  const std::string upper = ascii_upper(token);
  // The match ignores case but returns the list's own spelling, so "pageup" gives "PageUp".
  for (std::string_view code : key_codes()) {
    if (ascii_upper(code) == upper) return std::string(code);
  }
  return "";
}

std::string quoted(const std::string& token) { return "\"" + token + "\""; }

}  // namespace

const std::vector<std::string_view>& key_codes() {
  // Identities are positions in this list: append new keys at the end.
  static const std::vector<std::string_view> codes = {
      "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
      "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
      "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
      "Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
      "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
      "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
      "Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert",
      "Home", "End", "PageUp", "PageDown",
      "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
      "Backquote", "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash",
      "Semicolon", "Quote", "Comma", "Period", "Slash",
      "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
      "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
      "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide",
      "NumpadDecimal", "NumpadEnter",
  };
  return codes;
}

// The key's list position plus one goes in the low 16 bits, or 0 for a key that is not listed, and
// the modifier bits go above them. For example, Ctrl|Shift (6) with KeyV (index 21, so 22) gives
// 6<<16 | 22 = 393238. CmdOrCtrl and Ctrl therefore give the same id.
std::uint32_t KeyCombination::id() const {
  const auto& codes = key_codes();
  const auto found = std::find(codes.begin(), codes.end(), key);
  const std::uint32_t key_number =
      found == codes.end() ? 0 : static_cast<std::uint32_t>(found - codes.begin()) + 1;
  return (static_cast<std::uint32_t>(modifiers) << 16) | key_number;
}

// Modifiers are always written in the order Ctrl, Alt, Shift, Super, whatever order they were
// written in originally. Every name written is a table token and the key is a listed code, so
// parse_accelerator accepts the result.
std::string KeyCombination::to_string() const {
  std::string text;
  if (modifiers & modifier::kCtrl) text += "Ctrl+";
  if (modifiers & modifier::kAlt) text += "Alt+";
  if (modifiers & modifier::kShift) text += "Shift+";
  if (modifiers & modifier::kSuper) text += "Super+";
  return text + key;
}

// Each piece is trimmed and then classified. Modifier bits are OR-ed, so "Ctrl+Ctrl+K" just sets
// kCtrl once. key_token keeps the key as the user wrote it, so later errors quote the user's text.
Result<KeyCombination> parse_accelerator(const std::string& text) {
  KeyCombination combination;
  std::string key_token;
  for (const std::string& piece : split_at_plus(text)) {
    const std::string token = trim_whitespace(piece);
    // An empty token comes from "Ctrl+ +K", from a trailing "+" or from an entirely blank text,
    // which forms one empty piece.
    if (token.empty()) return Error{"empty token in " + quoted(text)};
    // The modifier check comes first, so a modifier spelling is never looked up as a key.
    if (const ModifierToken* m = find_modifier(ascii_upper(token))) {
      if (!key_token.empty()) {
        return Error{"modifier " + quoted(token) + " after the key " + quoted(key_token)};
      }
      combination.modifiers |= m->bit;
      continue;
    }
    if (!key_token.empty()) {
      return Error{"more than one key: " + quoted(key_token) + " and " + quoted(token)};
    }
    // The key is stored before it is checked. This is harmless because the error return discards
    // the combination.
    combination.key = key_code_of(token);
    if (combination.key.empty()) return Error{"unknown key " + quoted(token)};
    key_token = token;
  }
  if (key_token.empty()) return Error{"no key in " + quoted(text)};
  return combination;
}

// The rules run in order and the first failure returns its message. The length limit counts bytes
// of the trimmed text, not characters.
Result<KeyCombination> validate_accelerator(const std::string& text) {
  const std::string trimmed = trim_whitespace(text);
  if (trimmed.size() > 100) return Error{"快捷键格式过长，请重新录入。"};

  const std::vector<std::string> pieces = split_at_plus(trimmed);
  const bool empty_piece = std::any_of(pieces.begin(), pieces.end(),
                                       [](const std::string& p) { return p.empty(); });
  // The pieces are not trimmed here. So "K" alone and "Ctrl+" stop here, but "Ctrl+ +K" passes,
  // because " " is not empty, and is then refused by the parser under the invalid-format prefix.
  if (pieces.size() < 2 || empty_piece) return Error{"快捷键需要包含修饰键和一个按键。"};

  // Only the pieces before the last one are inspected. "K+Ctrl" therefore fails here, while
  // "Ctrl+K+Alt" passes and is refused by the parser as a modifier after the key.
  const bool modifier_before_key =
      std::any_of(pieces.begin(), pieces.end() - 1, [](const std::string& p) {
        return find_modifier(ascii_upper(trim_whitespace(p))) != nullptr;
      });
  if (!modifier_before_key) return Error{"快捷键需要包含 Command/Ctrl、Alt 或 Shift 修饰键。"};

  Result<KeyCombination> parsed = parse_accelerator(trimmed);
  if (!parsed.ok()) return Error{"快捷键格式无效：" + parsed.error()};
  if (parsed.value().modifiers == 0) return Error{"快捷键需要包含至少一个修饰键。"};
  // Shift with one key is ordinary typing (capitals, Shift+Tab); taken
  // globally, it would be lost to every other application.
  if (parsed.value().modifiers == modifier::kShift) {
    return Error{"快捷键需要包含 Ctrl、Alt 或 Super：只按 Shift 加一个键会占用正常输入。"};
  }
  return parsed;
}

// A combination matches if a reserved text parses to the same id, or if the two normalized texts
// are equal. For example, Ctrl+Shift+KeyV matches CmdOrCtrl+Shift+V, because both give
// kCtrl|kShift with KeyV. A reserved text that fails to parse is compared by text alone.
bool is_reserved(const KeyCombination& combination) {
  const std::string normalized = normalize_accelerator(combination.to_string());
  for (const char* reserved : {kInsertionShortcut, kSearchShortcut}) {
    Result<KeyCombination> parsed = parse_accelerator(reserved);
    if (parsed.ok() && parsed.value().id() == combination.id()) return true;
    if (normalized == normalize_accelerator(reserved)) return true;
  }
  return false;
}

// The key is not mapped to a code, so "V" stays "V" and "KeyV" becomes "KEYV". When several pieces
// are not modifiers, the last one wins. Duplicate modifiers are kept, so "Ctrl+Control+K" gives
// "CTRL+CTRL+K".
std::string normalize_accelerator(const std::string& text) {
  std::vector<std::string> modifiers;
  std::string key;
  for (const std::string& piece : split_at_plus(text)) {
    const std::string upper = ascii_upper(trim_whitespace(piece));
    if (upper.empty()) continue;
    if (const ModifierToken* m = find_modifier(upper)) {
      modifiers.emplace_back(m->normalized);
    } else {
      key = upper;
    }
  }
  // Modifiers are sorted by their normalized names, so "super + alt + k" gives "ALT+COMMAND+K".
  std::sort(modifiers.begin(), modifiers.end());
  if (!key.empty()) modifiers.push_back(key);
  std::string joined;
  // A '+' goes only between parts, so a text with no modifiers and no key gives "".
  for (const std::string& part : modifiers) joined += (joined.empty() ? "" : "+") + part;
  return joined;
}

}  // namespace lumeno
