// The main window's frame, apart from the web view it hosts, so that its
// size and place are proven where no web view runs.
#pragma once

#include <windows.h>

#include "bridge/result.h"

namespace lumeno::platform::win32 {

// Creates the main window, hidden: titled with the product's name, resizable
// and with the system frame, its content 960 × 720 logical pixels, centred on
// its monitor's work area. `procedure` gets its messages and must pass them
// to handle_frame_message first; `parameter` arrives with WM_NCCREATE.
// Fails with the system's text.
Result<HWND> create_main_frame(WNDPROC procedure, void* parameter);

// Keeps the content at 640 × 480 logical pixels at least and follows a
// change of the monitor's scale. True when it handled `message`, whose
// result is then 0.
bool handle_frame_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace lumeno::platform::win32
