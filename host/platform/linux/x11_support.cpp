/*
 * Thin Xlib helpers shared by the X11 backends. They open a connection owned by DisplayPtr, intern
 * atoms, walk a window's parents and read 32-bit window properties. property() and atom() also
 * drive the EWMH check. Characters and key code names become keysyms, and the key-name table is
 * built once on first use.
 */
#include "platform/linux/x11_support.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "accelerator.h"

namespace lumeno::platform::x11 {

// On failure the message quotes $DISPLAY, or shows empty quotes when it is unset.
Result<DisplayPtr> open_display() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    return Error{std::string("cannot open X11 display \"") + (name != nullptr ? name : "") + "\""};
  }
  return DisplayPtr(display);
}

// With only_if_exists False the server creates an atom that is new, so a name always yields an
// atom, never None.
Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::vector<Window> ancestry(Display* display, Window window) {
  std::vector<Window> chain;
  const Window root = DefaultRootWindow(display);
  // None and PointerRoot are focus values rather than windows, so either gives an empty chain, and
  // so does the root itself. For example, focus on button B inside client C inside the root gives
  // {B, C}.
  while (window != None && window != PointerRoot && window != root) {
    chain.push_back(window);
    Window parent = None, tree_root = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &tree_root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    window = parent;
  }
  return chain;
}

std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // Reads at most 1 << 16 items from offset 0 without deleting the property; any remainder beyond
  // that is ignored.
  if (XGetWindowProperty(display, window, atom(display, name), 0, 1 << 16, False, type,
                         &actual_type, &actual_format, &count, &remaining, &data) != Success) {
    return items;
  }
  // A property of another type or format gives an empty result, the same as a missing one.
  if (actual_type == type && actual_format == 32 && data != nullptr) {
    // Format-32 items arrive as longs whatever the size of long.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

bool window_manager_keeps_active_window(Display* display) {
  const Window root = DefaultRootWindow(display);
  // A window manager that has exited may leave its root properties behind;
  // its check window then no longer names itself.
  std::vector<unsigned long> check = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  // Both directions must agree: the root names check window W, and W's own property names W.
  if (check.empty()) return false;
  std::vector<unsigned long> self = property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (self.empty() || self[0] != check[0]) return false;
  std::vector<unsigned long> supported = property(display, root, "_NET_SUPPORTED", XA_ATOM);
  auto has = [&](const char* name) {
    return std::find(supported.begin(), supported.end(), atom(display, name)) != supported.end();
  };
  return has("_NET_ACTIVE_WINDOW") && has("_NET_CLIENT_LIST");
}

KeySym keysym_for_character(char32_t character) {
  // Printable ASCII and upper Latin-1 map to themselves, so 'A' (0x41) gives 0x41. Other code
  // points get the 0x01000000 bit, so U+20AC gives 0x010020AC.
  if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) {
    return character;
  }
  return 0x01000000 | character;
}

KeySym keysym_for_code(std::string_view code) {
  static const std::map<std::string_view, KeySym> keysyms = [] {
    std::map<std::string_view, KeySym> table = {
        {"Space", XK_space},        {"Enter", XK_Return},
        {"Tab", XK_Tab},            {"Escape", XK_Escape},
        {"Backspace", XK_BackSpace}, {"Delete", XK_Delete},
        {"Insert", XK_Insert},      {"Home", XK_Home},
        {"End", XK_End},            {"PageUp", XK_Page_Up},
        {"PageDown", XK_Page_Down}, {"ArrowUp", XK_Up},
        {"ArrowDown", XK_Down},     {"ArrowLeft", XK_Left},
        {"ArrowRight", XK_Right},   {"Backquote", XK_grave},
        {"Minus", XK_minus},        {"Equal", XK_equal},
        {"BracketLeft", XK_bracketleft}, {"BracketRight", XK_bracketright},
        {"Backslash", XK_backslash}, {"Semicolon", XK_semicolon},
        {"Quote", XK_apostrophe},   {"Comma", XK_comma},
        {"Period", XK_period},      {"Slash", XK_slash},
        {"NumpadAdd", XK_KP_Add},   {"NumpadSubtract", XK_KP_Subtract},
        {"NumpadMultiply", XK_KP_Multiply}, {"NumpadDivide", XK_KP_Divide},
        {"NumpadDecimal", XK_KP_Decimal}, {"NumpadEnter", XK_KP_Enter},
    };
    // The numbered keys: the code names live in key_codes(), whose strings
    // outlive this table.
    for (std::string_view name : key_codes()) {
      const std::string text(name);
      // Letters and digits rely on consecutive keysyms: "KeyQ" gives XK_a + 16, which is XK_q, and
      // "Digit7" gives XK_0 + 7.
      if (text.size() == 4 && text.rfind("Key", 0) == 0) table[name] = XK_a + (text[3] - 'A');
      if (text.size() == 6 && text.rfind("Digit", 0) == 0) table[name] = XK_0 + (text[5] - '0');
      if (text.rfind("Numpad", 0) == 0 && text.size() == 7) table[name] = XK_KP_0 + (text[6] - '0');
      // Names of two or three characters starting with F, so "F12" gives XK_F1 + 11.
      if (text[0] == 'F' && text.size() <= 3 && text.size() >= 2) {
        table[name] = XK_F1 + (std::stoi(text.substr(1)) - 1);
      }
    }
    return table;
  }();
  auto found = keysyms.find(code);
  return found == keysyms.end() ? NoSymbol : found->second;
}

}  // namespace lumeno::platform::x11
