// desktop_start_oauth_callback, desktop_wait_oauth_callback (asynchronous)
// and desktop_cancel_oauth_callback: the browser sign-in's redirect target.
#pragma once

#include <functional>

#include "bridge/bridge.h"
#include "host_state.h"
#include "oauth/callback_listener.h"

namespace lumeno {

// `state` must outlive `table`. `on_callback_received` runs on the listener
// thread once a callback's query has been handed over; the app raises its
// window there. `timings` are shortened by tests only.
void register_oauth_commands(CommandTable& table, OAuthCallbackState& state,
                             std::function<void()> on_callback_received,
                             oauth::ListenerTimings timings = {});

// At exit, after the last command: cancels the pending callback, if any, so
// that a wait in progress ends at once (with "OAuth callback cancelled") and
// no late callback is served. When no wait takes the listener's outcome,
// returns once the listener has let its port go (within a second).
void stop_oauth_callback(OAuthCallbackState& state);

}  // namespace lumeno
