// Terminals, told apart from other applications by their window class:
// their paste keys differ (Ctrl+V is a control character there).
#pragma once

#include <windows.h>

namespace lumeno::platform {

// Whether the top-level window around `window` is a terminal's.
bool is_terminal(HWND window);

}  // namespace lumeno::platform
