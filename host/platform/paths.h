// Where the host keeps its files.
#pragma once

#include <string>

#include "result.h"

namespace lumeno::platform {

// The per-user data directory of the application (it is not created here).
// Linux: $XDG_DATA_HOME (when absolute) or ~/.local/share, joined with the
// application identifier.
Result<std::string> data_directory();

}  // namespace lumeno::platform
