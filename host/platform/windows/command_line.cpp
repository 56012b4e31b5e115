#include "platform/windows/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/desktop_app.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {

namespace win32 {

std::vector<std::string> arguments_of(const wchar_t* command_line) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(command_line, &count);
  std::vector<std::string> utf8;
  // An argument that is no valid UTF-16 (a lone surrogate) has no UTF-8 form: it reads as empty.
  for (int index = 0; arguments != nullptr && index < count; ++index) {
    utf8.push_back(narrow(arguments[index]).value_or(""));
  }
  LocalFree(arguments);
  return utf8;
}

}  // namespace win32

std::vector<std::string> command_line_arguments(int&, char**&) { return win32::arguments_of(GetCommandLineW()); }

}  // namespace lumeno::platform
