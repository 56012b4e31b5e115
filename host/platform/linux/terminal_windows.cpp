/*
 * Tells whether an X11 window belongs to a terminal emulator by looking up its WM_CLASS instance
 * and class names, lowercased, in a fixed list. is_terminal goes through the windows x11::ancestry
 * yields and stops at the first that has a class hint.
 */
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

// A null name becomes an empty string, which matches no entry; the cast to unsigned char keeps
// tolower defined for bytes above 127.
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
  for (Window around : x11::ancestry(display, window)) {
    XClassHint hint{};
    // A window without a class hint is skipped; the first one with a hint decides, terminal or
    // not.
    if (XGetClassHint(display, around, &hint) == 0) continue;
    const bool terminal = names_terminal(lower(hint.res_name)) || names_terminal(lower(hint.res_class));
    // XGetClassHint allocates both strings, so both are freed before returning.
    XFree(hint.res_name);
    XFree(hint.res_class);
    return terminal;
  }
  return false;
}

}  // namespace lumeno::platform
