// Small pieces the X11 backends share: a connection of their own, window
// properties, and the window manager's EWMH support.
#pragma once

// Every X11 header the backends use, in one place: Xlib names its status
// type with a macro, which would hide lumeno::Status in any code after it.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/result.h"

namespace lumeno::platform::x11 {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A new connection to $DISPLAY; fails with "cannot open X11 display …".
Result<DisplayPtr> open_display();

Atom atom(Display* display, const char* name);

// `window` and its ancestors below the root, `window` first; the walk ends
// early where the server cannot answer (a window just destroyed).
std::vector<Window> ancestry(Display* display, Window window);

// The 32-bit items of `window`'s property `name` of type `type`; empty when
// it is missing.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type);

// Whether a running EWMH window manager keeps _NET_ACTIVE_WINDOW and
// _NET_CLIENT_LIST on the root window.
bool window_manager_keeps_active_window(Display* display);

// The text of a code point as a keysym: Latin-1 keysyms where they exist,
// the Unicode keysym range otherwise.
KeySym keysym_for_character(char32_t character);

// The keysym of a W3C `code` name of key_codes(), or NoSymbol.
KeySym keysym_for_code(std::string_view code);

}  // namespace lumeno::platform::x11
