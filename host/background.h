// Running in the background: starting at login, keeping the process when the
// window closes (so the window shortcut keeps working), and quitting then.
#pragma once

#include "bridge/bridge.h"
#include "host_platform.h"
#include "host_state.h"

namespace lumeno {

// desktop_get_background_settings, desktop_set_start_at_login,
// desktop_set_keep_running_in_background and desktop_quit. The setters
// answer the settings as they are afterwards. Everything passed in must
// outlive `table`.
void register_background_commands(CommandTable& table, HostState& state, platform::Desktop& desktop);

// The set-up step's part: reads the stored choice into `state`.
Status load_background_settings(HostState& state);

}  // namespace lumeno
