// The accelerator grammar's key names as Windows virtual-key codes.
#pragma once

#include <string_view>

namespace lumeno::platform::win32 {

// The virtual-key code of a W3C `code` name of key_codes() in the current
// keyboard layout, or 0 when no key of the layout produces it. NumpadEnter
// gives VK_RETURN: Windows has one virtual key for both Enter keys.
unsigned virtual_key_for_code(std::string_view code);

}  // namespace lumeno::platform::win32
