// The process-wide host state records, created before any window or thread
// exists and handed to the commands that name them. Each record guards its
// own content with one lock, held only for a short read or write.
#pragma once

#include <cstdint>
#include <mutex>

#include "store/local_db.h"

namespace lumeno {

// Whether the host holds a registration for the window shortcut, and the
// identity of the registered key combination.
struct WindowShortcutState {
  std::mutex mutex;
  bool registered = false;
  std::uint32_t identity = 0;
};

// The armed insertion, if any, and the counter that tells one arming from the
// next.
struct InsertionState {
  std::mutex mutex;
  bool armed = false;
  std::uint64_t arming_counter = 0;
};

// The pending browser sign-in callback, if any.
struct OAuthCallbackState {
  std::mutex mutex;
  bool pending = false;
};

// Kept for platforms that must remember the application in front before the
// window was shown; on Linux the window manager returns the focus itself.
struct PreviousApplicationState {};

struct HostState {
  OAuthCallbackState oauth_callback;
  InsertionState insertion;
  PreviousApplicationState previous_application;
  WindowShortcutState window_shortcut;
  LocalDb local_db;  // filled in by the set-up step once the store is ready
};

}  // namespace lumeno
