#include "platform/windows/terminal_windows.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lumeno::platform {
namespace {

// Window classes of the terminals Windows ships: Windows Terminal's and the
// console host's. Both paste on Ctrl+Shift+V. The one list of them.
constexpr std::array<std::wstring_view, 2> kTerminalClasses = {
    L"CASCADIA_HOSTING_WINDOW_CLASS",
    L"ConsoleWindowClass",
};

}  // namespace

bool is_terminal(HWND window) {
  const HWND top = GetAncestor(window, GA_ROOT);
  wchar_t name[256];
  const int length = top != nullptr ? GetClassNameW(top, name, 256) : 0;
  if (length <= 0) return false;
  const std::wstring_view found(name, static_cast<std::size_t>(length));
  return std::find(kTerminalClasses.begin(), kTerminalClasses.end(), found) != kTerminalClasses.end();
}

}  // namespace lumeno::platform
