// Message-only windows, which the backends use to receive messages through
// the message loop of the thread that made them.
#pragma once

#include <windows.h>

#include "bridge/result.h"

namespace lumeno::platform::win32 {

// A message-only window of the calling thread whose messages go to
// `procedure`; the class `class_name` is registered on first use. Fails with
// the Windows error.
Result<HWND> create_message_window(const wchar_t* class_name, WNDPROC procedure);

}  // namespace lumeno::platform::win32
