#include <cstdlib>

#include "app_config.h"
#include "platform/paths.h"

namespace lumeno::platform {

Result<std::string> data_directory() {
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/" + config::kIdentifier;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return Error{"resolve data directory: neither XDG_DATA_HOME nor HOME is an absolute path"};
  }
  return std::string(home) + "/.local/share/" + config::kIdentifier;
}

}  // namespace lumeno::platform
