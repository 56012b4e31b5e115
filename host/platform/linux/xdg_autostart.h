// What the XDG autostart backend writes, open to its tests.
#pragma once

#include <string>

#include "bridge/result.h"

namespace lumeno::platform {

// `argument` as a desktop entry's Exec value spells it: quoted when it holds
// a reserved character, with the entry's string escapes. A line break cannot
// be spelt.
Result<std::string> desktop_entry_argument(const std::string& argument);

}  // namespace lumeno::platform
