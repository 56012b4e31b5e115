#include "oauth/oauth_commands.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumeno {
namespace {

// A little longer than the listener's own deadline, so the listener's
// "timed out" normally comes first.
constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(185);
// The listener notices a cancel within one polling interval.
constexpr std::chrono::milliseconds kStopLimit = std::chrono::seconds(1);

// Removes the pending entry, if any, and tells its listener to stop.
std::optional<PendingOAuthCallback> cancel_pending(OAuthCallbackState& state) {
  std::optional<PendingOAuthCallback> pending;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    pending.swap(state.pending);
  }
  if (pending) pending->channel->cancel();
  return pending;
}

}  // namespace

void register_oauth_commands(CommandTable& table, OAuthCallbackState& state,
                             std::function<void()> on_callback_received,
                             oauth::ListenerTimings timings) {
  table.add("desktop_start_oauth_callback", {},
            [&state, on_callback_received, timings](const Args&) -> Result<Json> {
              std::lock_guard<std::mutex> lock(state.mutex);
              // Also while a finished listener's entry is left; a cancel clears it.
              if (state.pending) return Error{"an OAuth callback is already pending"};
              auto channel = std::make_shared<oauth::CallbackChannel>();
              Result<std::uint16_t> port =
                  oauth::start_callback_listener(channel, timings, on_callback_received);
              if (!port.ok()) return Error{port.error()};
              state.pending = PendingOAuthCallback{std::move(channel)};
              return Json("http://127.0.0.1:" + std::to_string(port.value()) + "/oauth/callback");
            });

  table.add_async("desktop_wait_oauth_callback", {}, [&state](const Args&) -> Result<Json> {
    std::shared_ptr<oauth::CallbackChannel> channel;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      if (!state.pending || state.pending->awaited) return Error{"OAuth callback is not running"};
      state.pending->awaited = true;
      channel = state.pending->channel;
    }
    std::optional<Result<std::string>> outcome = channel->wait_for_outcome(kWaitLimit);
    {
      // Only the entry this wait belongs to: after a cancel, a newer sign-in
      // may have started meanwhile.
      std::lock_guard<std::mutex> lock(state.mutex);
      if (state.pending && state.pending->channel == channel) state.pending.reset();
    }
    channel->cancel();  // stops a listener that never answered
    if (!outcome) return Error{"OAuth callback timed out"};
    if (!outcome->ok()) return Error{outcome->error()};
    return Json(outcome->value());
  });

  table.add("desktop_cancel_oauth_callback", {}, [&state](const Args&) -> Result<Json> {
    // A wait in progress still ends with the listener's outcome.
    (void)cancel_pending(state);
    return Json(nullptr);
  });
}

void stop_oauth_callback(OAuthCallbackState& state) {
  std::optional<PendingOAuthCallback> pending = cancel_pending(state);
  // A wait in progress takes the outcome itself, and the worker pool's
  // shutdown waits for that wait.
  if (pending && !pending->awaited) (void)pending->channel->wait_for_outcome(kStopLimit);
}

}  // namespace lumeno
