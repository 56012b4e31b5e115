// UTF-8 <-> UTF-16 for the wide Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace lumeno::platform {

// Bytes that are not valid UTF-8 become U+FFFD.
std::wstring to_utf16(std::string_view utf8);

// A lone surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view utf16);

}  // namespace lumeno::platform
