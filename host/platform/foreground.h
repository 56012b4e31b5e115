// Other applications' top-level windows: which one has the keyboard focus,
// and handing the focus back to it later.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "bridge/result.h"

namespace lumeno::platform {

using ForeignWindow = std::uint64_t;

// Thread-safe.
class Foreground {
 public:
  virtual ~Foreground() = default;

  // The top-level window that has the keyboard focus now, for the one-step
  // insertion to hand the focus back to; nullopt when none has it, the
  // session has no window system to ask, or the platform cannot hand the
  // focus back (Windows: always nullopt, so the one-step insertion is refused).
  virtual std::optional<ForeignWindow> active() = 0;

  // Whether the platform names the focused window and hands the focus back,
  // which the one-step insertion needs (Windows: no, see `active`).
  virtual bool available() = 0;

  virtual bool exists(ForeignWindow window) = 0;

  // Gives `window` the keyboard focus and returns once it has it; fails when
  // it does not get it within a few seconds.
  virtual Status activate(ForeignWindow window) = 0;
};

// The session's windows (Linux: X11, through the window manager's
// _NET_ACTIVE_WINDOW where one keeps it, else the input focus; unavailable,
// naming no window, in a Wayland session; Windows: the foreground window).
std::unique_ptr<Foreground> make_foreground();

}  // namespace lumeno::platform
