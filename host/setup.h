// What the app and the CLI harness share: the command table's contents and
// the set-up step that runs before the first command is dispatched.
#pragma once

#include "bridge.h"
#include "host_state.h"

namespace lumeno {

// Registers every host command. Commands read their state records at call
// time, so this runs before the set-up step has filled them in.
void register_host_commands(CommandTable& commands, HostState& state);

// The set-up step: initialises the local store and records its path in
// `state`. Any failure ends start-up.
Status run_setup_step(HostState& state);

}  // namespace lumeno
