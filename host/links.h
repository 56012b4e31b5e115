// desktop_open_external and desktop_get_update_capability: opening web
// addresses in the default browser, and what this build says about updates.
#pragma once

#include <chrono>

#include "bridge/bridge.h"
#include "platform/browser_opener.h"

namespace lumeno {

// `opener` must outlive `table`; answers reach the page through
// `post_to_main`. `grace` is how long the hand-over program is watched for a
// failure before the address counts as opened; tests shorten it.
void register_link_commands(CommandTable& table, platform::BrowserOpener& opener,
                            MainThreadPoster post_to_main,
                            std::chrono::milliseconds grace = std::chrono::seconds(2));

}  // namespace lumeno
