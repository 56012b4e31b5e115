// Terminal emulators, told apart from other applications by their window
// class: their paste keys differ (Ctrl+V is a control character there).
#pragma once

#include "platform/linux/x11_support.h"

namespace lumeno::platform {

// Whether `window`, or the nearest window above it that names a class, is a
// terminal emulator's.
bool is_terminal(Display* display, Window window);

}  // namespace lumeno::platform
