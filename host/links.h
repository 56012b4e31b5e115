// desktop_open_external and desktop_get_update_capability: opening web
// addresses in the default browser, and what this build says about updates.
#pragma once

#include <memory>

#include "bridge.h"
#include "platform/browser_opener.h"

namespace lumeno {

// The commands share `opener` for as long as the table holds them.
void register_link_commands(CommandTable& table, std::shared_ptr<platform::BrowserOpener> opener);

}  // namespace lumeno
