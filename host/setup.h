// What the app and the CLI harness share: the command table's contents, the
// set-up step that runs before the first command is dispatched, and the
// shortcut handler.
#pragma once

#include "accelerator.h"
#include "bridge/bridge.h"
#include "host_platform.h"
#include "host_state.h"
#include "insertion.h"

namespace lumeno {

// Registers every host command. Commands read their state records at call
// time, so this runs before the set-up step has filled them in. Everything
// passed in must outlive `commands`.
void register_host_commands(CommandTable& commands, HostState& state,
                            const HostPlatform& host, Insertion& insertion);

// The set-up step: initialises the local store and records its path in
// `state` (a failure ends start-up), then registers the stored window
// shortcut and reads the background settings (a failure of either is
// written to standard error and start-up goes on).
// The insertion shortcut is taken only while a text is armed.
Status run_setup_step(HostState& state, const HostPlatform& host);

// The shortcut handler (main thread): a press of the insertion shortcut
// starts an insertion, Esc stops a running one, a press of the registered
// window shortcut toggles the main window; releases and other presses are
// ignored.
void handle_shortcut(HostState& state, const HostPlatform& host, Insertion& insertion,
                     const KeyCombination& pressed, platform::KeyState key_state);

}  // namespace lumeno
