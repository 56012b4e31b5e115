#include "platform/windows/virtual_keys.h"

#include <windows.h>

#include <map>
#include <string>

#include "accelerator.h"

namespace lumeno::platform::win32 {

unsigned virtual_key_for_code(std::string_view code) {
  // Punctuation has no fixed virtual key: as the X11 service looks up the
  // key that produces the character, this asks the layout which key types it.
  static const std::map<std::string_view, wchar_t> characters = {
      {"Backquote", L'`'}, {"Minus", L'-'},     {"Equal", L'='},     {"BracketLeft", L'['},
      {"BracketRight", L']'}, {"Backslash", L'\\'}, {"Semicolon", L';'}, {"Quote", L'\''},
      {"Comma", L','},     {"Period", L'.'},    {"Slash", L'/'},
  };
  if (auto found = characters.find(code); found != characters.end()) {
    const SHORT scan = VkKeyScanW(found->second);
    return scan == -1 ? 0 : LOBYTE(scan);
  }
  static const std::map<std::string_view, unsigned> keys = [] {
    std::map<std::string_view, unsigned> table = {
        {"Space", VK_SPACE},       {"Enter", VK_RETURN},        {"Tab", VK_TAB},
        {"Escape", VK_ESCAPE},     {"Backspace", VK_BACK},      {"Delete", VK_DELETE},
        {"Insert", VK_INSERT},     {"Home", VK_HOME},           {"End", VK_END},
        {"PageUp", VK_PRIOR},      {"PageDown", VK_NEXT},       {"ArrowUp", VK_UP},
        {"ArrowDown", VK_DOWN},    {"ArrowLeft", VK_LEFT},      {"ArrowRight", VK_RIGHT},
        {"NumpadAdd", VK_ADD},     {"NumpadSubtract", VK_SUBTRACT},
        {"NumpadMultiply", VK_MULTIPLY}, {"NumpadDivide", VK_DIVIDE},
        {"NumpadDecimal", VK_DECIMAL},   {"NumpadEnter", VK_RETURN},
    };
    // The numbered keys: the code names live in key_codes(), whose strings
    // outlive this table. Letters and digits are their own virtual keys.
    for (std::string_view name : key_codes()) {
      const std::string text(name);
      if (text.size() == 4 && text.rfind("Key", 0) == 0) table[name] = text[3];
      if (text.size() == 6 && text.rfind("Digit", 0) == 0) table[name] = text[5];
      if (text.size() == 7 && text.rfind("Numpad", 0) == 0) table[name] = VK_NUMPAD0 + (text[6] - '0');
      if (text[0] == 'F' && text.size() >= 2 && text.size() <= 3) {
        table[name] = VK_F1 + (std::stoi(text.substr(1)) - 1);
      }
    }
    return table;
  }();
  auto found = keys.find(code);
  return found == keys.end() ? 0 : found->second;
}

}  // namespace lumeno::platform::win32
