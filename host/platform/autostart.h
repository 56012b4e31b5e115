// Starting Lumeno when the user logs in: an entry the desktop session reads,
// whose command starts the program without showing its window.
#pragma once

#include "bridge/result.h"

namespace lumeno::platform {

// Whether the entry exists. Linux: the XDG autostart file
// $XDG_CONFIG_HOME/autostart/com.lumeno.desktop.desktop (~/.config when unset
// or relative). Windows: the value "Lumeno" under the user's
// Software\Microsoft\Windows\CurrentVersion\Run key.
Result<bool> starts_at_login();

// Writes the entry for the running program with `--hidden`, or removes it
// (removing a missing entry is no error). The error is the system's text.
Status set_start_at_login(bool enabled);

}  // namespace lumeno::platform
