// Win32 speaks UTF-16; the host speaks UTF-8.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumeno::platform {

// REQUIRES: `utf8` is valid UTF-8 (the bridge hands over only valid JSON text).
std::wstring widen(std::string_view utf8);
// nullopt when `utf16` is not valid UTF-16 (a lone surrogate).
std::optional<std::string> narrow(std::wstring_view utf16);
// The system's text for a Win32 error code, without the trailing line break.
std::string system_error_text(DWORD error);

}  // namespace lumeno::platform
