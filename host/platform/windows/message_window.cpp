/*
 * Registers a window class once per name and creates a window of it with no size or title,
 * parented to HWND_MESSAGE, so its messages reach `procedure` through the creating thread's loop.
 */
#include "platform/windows/message_window.h"

#include "platform/windows/wide_text.h"

namespace lumeno::platform::win32 {

Result<HWND> create_message_window(const wchar_t* class_name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  if (!RegisterClassExW(&window_class)) {
    const DWORD error = GetLastError();
    if (error != ERROR_CLASS_ALREADY_EXISTS) {
      return prefixed("register a window class", system_error_text(error));
    }
  }
  // With HWND_MESSAGE as parent the window is never shown and only receives messages.
  HWND window = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  if (window == nullptr) {
    return prefixed("create a message-only window", system_error_text(GetLastError()));
  }
  return window;
}

}  // namespace lumeno::platform::win32
