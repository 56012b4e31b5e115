// desktop_open_external and desktop_get_update_capability: opening web
// addresses in the default browser, and what this build says about updates.
#pragma once

#include "bridge.h"
#include "platform/browser_opener.h"

namespace lumeno {

// `opener` must outlive `table`.
void register_link_commands(CommandTable& table, platform::BrowserOpener& opener);

}  // namespace lumeno
