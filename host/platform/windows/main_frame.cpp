/*
 * Creates the main window and keeps its frame in logical pixels: create_main_frame registers the
 * class, creates the window, then sizes it with frame_size and centres it. frame_size scales
 * content by the window's DPI and adds the frame, and handle_frame_message reuses it for the
 * minimum size.
 */
#include "platform/windows/main_frame.h"

#include "app_config.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"LumenoMainWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// Logical pixels at 96 DPI: at 144 DPI, 960 becomes 1440 physical pixels of content before the
// frame is added.
constexpr int kWidth = 960, kHeight = 720, kMinWidth = 640, kMinHeight = 480;

// The frame's size for content of `width` × `height` logical pixels on
// `window`'s monitor.
SIZE frame_size(HWND window, int width, int height) {
  // 0 while the window is being created: the system's default scale then.
  UINT dpi = GetDpiForWindow(window);
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  RECT frame{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  // Adds the borders and title bar of kStyle at this DPI, so the result is the outer size.
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, 0, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

Result<HWND> create_main_frame(WNDPROC procedure, void* parameter) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.lpszClassName = kWindowClass;
  // A later call finds the class registered and goes on with it, keeping the procedure it was
  // first registered with.
  if (!RegisterClassExW(&window_class)) {
    const DWORD error = GetLastError();
    if (error != ERROR_CLASS_ALREADY_EXISTS) return prefixed("register the main window class", system_error_text(error));
  }
  HWND window = CreateWindowExW(0, kWindowClass, widen(config::kProductName).c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                window_class.hInstance, parameter);
  if (window == nullptr) return prefixed("create the main window", system_error_text(GetLastError()));
  // The scale is known once the window is on a monitor.
  const SIZE size = frame_size(window, kWidth, kHeight);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // The work area leaves out the taskbar: a 1920-wide area and a 1000-wide frame put the left edge
  // at 460.
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - size.cx) / 2,
               area.top + (area.bottom - area.top - size.cy) / 2, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return window;
}

bool handle_frame_message(HWND window, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_GETMINMAXINFO) {
    const SIZE least = frame_size(window, kMinWidth, kMinHeight);
    // Only the least tracking size is set; the largest stays the system's.
    reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {least.cx, least.cy};
    return true;
  }
  if (message == WM_DPICHANGED) {
    // lparam points to the rectangle Windows suggests for the new scale.
    const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
  }
  return false;
}

}  // namespace lumeno::platform::win32
