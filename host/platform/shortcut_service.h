// The global-shortcut service: key combinations taken system-wide, whose
// presses and releases reach the host wherever the keyboard focus is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "accelerator.h"
#include "bridge/result.h"

namespace lumeno::platform {

enum class KeyState { Pressed, Released };

using ShortcutHandler = std::function<void(const KeyCombination& combination, KeyState state)>;

// Main thread only.
class ShortcutService {
 public:
  virtual ~ShortcutService() = default;

  // Presses and releases of registered combinations go to `handler`, on the
  // main loop. Holding a combination down reports one press.
  virtual void set_handler(ShortcutHandler handler) = 0;

  // Takes `combination` system-wide. Fails with the service's own text when
  // another application holds it, when this service already holds it, or
  // when shortcuts are unavailable in this session.
  virtual Status register_combination(const KeyCombination& combination) = 0;

  // REQUIRES: is_registered(combination)
  virtual Status unregister_combination(const KeyCombination& combination) = 0;

  virtual bool is_registered(const KeyCombination& combination) const = 0;

  // Whether this session has global shortcuts at all.
  virtual bool available() const = 0;
};

// The session's service (Linux: X11 key grabs on the root window. Without an
// X11 display, and in a Wayland session (XDG_SESSION_TYPE=wayland or
// WAYLAND_DISPLAY set, Xwayland or not: its applications never show their
// keys to X11 grabs), it is the unavailable service. Windows: system-wide hot
// keys of a message-only window of the calling thread, which must be the
// main thread; the unavailable service if that window cannot be created).
std::unique_ptr<ShortcutService> make_shortcut_service();

// A service that refuses every registration with "global shortcuts are
// unavailable: " and `reason`. Defined in this header so that every
// platform's build has the one definition without a source file of its own.
inline std::unique_ptr<ShortcutService> make_unavailable_shortcut_service(const std::string& reason) {
  class UnavailableShortcutService final : public ShortcutService {
   public:
    explicit UnavailableShortcutService(std::string reason) : reason_(std::move(reason)) {}
    void set_handler(ShortcutHandler) override {}
    Status register_combination(const KeyCombination&) override {
      return prefixed("global shortcuts are unavailable", reason_);
    }
    Status unregister_combination(const KeyCombination& combination) override {
      return Error{combination.to_string() + " is not registered"};
    }
    bool is_registered(const KeyCombination&) const override { return false; }
    bool available() const override { return false; }

   private:
    std::string reason_;
  };
  return std::make_unique<UnavailableShortcutService>(reason);
}

}  // namespace lumeno::platform
