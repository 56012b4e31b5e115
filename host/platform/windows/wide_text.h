// UTF-8 (the host's texts) to and from UTF-16 (the wide Win32 APIs).
#pragma once

#include <string>
#include <string_view>

namespace lumeno::platform::win32 {

// Invalid sequences become U+FFFD either way.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

}  // namespace lumeno::platform::win32
