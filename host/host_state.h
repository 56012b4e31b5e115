// The process-wide host state records, created before any window or thread
// exists and handed to the commands that name them. Each record guards its
// own content with one lock, held only for a short read or write.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "store/local_db.h"

namespace lumeno {

// Whether the host holds a registration for the window shortcut, and the
// identity of the registered key combination.
struct WindowShortcutState {
  std::mutex mutex;
  bool registered = false;
  std::uint32_t identity = 0;
};

// A text waiting for the insertion shortcut.
struct ArmedInsertion {
  std::string text;
  std::chrono::steady_clock::time_point armed_at;
  std::uint64_t number;  // the arming counter's value taken for it
};

// The armed insertion, if any, and the counter that tells one arming from the
// next. The counter is taken without the lock.
struct InsertionState {
  std::atomic<std::uint64_t> arming_counter{0};
  std::mutex mutex;
  std::optional<ArmedInsertion> armed;
};

namespace oauth {
class CallbackChannel;
}

// A started sign-in listener: the channel to its thread (cancel one way, the
// outcome the other), and whether a wait has already claimed the outcome.
struct PendingOAuthCallback {
  std::shared_ptr<oauth::CallbackChannel> channel;
  bool awaited = false;
};

// The pending browser sign-in callback, if any.
struct OAuthCallbackState {
  std::mutex mutex;
  std::optional<PendingOAuthCallback> pending;
};

// The window of the application that had the focus when the window shortcut
// last showed the main window: one-step insertion types into it. Forgotten
// when the main window gets the focus any other way.
struct PreviousApplicationState {
  std::mutex mutex;
  std::optional<std::uint64_t> window;  // a platform::ForeignWindow
  std::chrono::steady_clock::time_point recorded_at;
  // The shortcut has shown the window and its focus has not arrived yet.
  bool awaiting_focus = false;
};

struct HostState {
  OAuthCallbackState oauth_callback;
  InsertionState insertion;
  PreviousApplicationState previous_application;
  WindowShortcutState window_shortcut;
  // Closing the main window hides it instead of ending the process.
  std::atomic<bool> keep_running_in_background{false};
  LocalDb local_db;  // filled in by the set-up step once the store is ready
};

}  // namespace lumeno
