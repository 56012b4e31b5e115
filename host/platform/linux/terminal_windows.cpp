#include "platform/linux/terminal_windows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace lumeno::platform {
namespace {

// WM_CLASS names (instance or class, compared without letter case) of the
// terminal emulators Linux desktops ship. The one list of them.
constexpr std::array<std::string_view, 27> kTerminalClasses = {
    "xterm",         "uxterm",         "gnome-terminal-server", "gnome-terminal",
    "konsole",       "xfce4-terminal", "mate-terminal",         "lxterminal",
    "qterminal",     "terminator",     "tilix",                 "alacritty",
    "kitty",         "urxvt",          "rxvt",                  "st-256color",
    "st",            "org.wezfurlong.wezterm", "foot",          "terminology",
    "sakura",        "guake",          "tilda",                 "yakuake",
    "kgx",           "org.gnome.console", "com.raggesilver.blackbox",
};

std::string lower(const char* text) {
  std::string out(text != nullptr ? text : "");
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool names_terminal(const std::string& name) {
  return std::find(kTerminalClasses.begin(), kTerminalClasses.end(), name) != kTerminalClasses.end();
}

}  // namespace

bool is_terminal(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  while (window != None && window != PointerRoot && window != root) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
      const bool terminal = names_terminal(lower(hint.res_name)) || names_terminal(lower(hint.res_class));
      XFree(hint.res_name);
      XFree(hint.res_class);
      return terminal;
    }
    Window parent = None, tree_root = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &tree_root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    window = parent;
  }
  return false;
}

}  // namespace lumeno::platform
