// The process's arguments as the wide command line gives them.
#pragma once

#include <string>
#include <vector>

namespace lumeno::platform::win32 {

// The arguments of `command_line` split by Windows' own rules
// (CommandLineToArgvW: quotes and backslashes), in UTF-8.
std::vector<std::string> arguments_of(const wchar_t* command_line);

}  // namespace lumeno::platform::win32
