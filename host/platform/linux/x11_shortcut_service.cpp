// X11 backend of the global-shortcut service: passive key grabs on the root
// window, on a connection of the service's own whose events a GLib source
// hands to the handler on the main loop.
#include <glib.h>

#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/linux/wayland_session.h"
#include "platform/linux/x11_support.h"
#include "platform/shortcut_service.h"

namespace lumeno::platform {
namespace {

// Xlib reports request errors to one process-wide handler, which GDK owns in
// the app. A grab refused by the server arrives there, so for the few
// requests whose errors the service must see it swaps in a handler that
// records errors of its own connection and passes every other on.
// Main thread only.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);  // errors of earlier requests are not ours
    active_ = this;
    previous_ = XSetErrorHandler(&ErrorTrap::on_error);
  }
  ~ErrorTrap() { finish(); }

  // Waits until the server has handled every request so far; the first
  // error code they caused, or 0.
  int finish() {
    if (active_ == this) {
      XSync(display_, False);
      XSetErrorHandler(previous_);
      active_ = nullptr;
    }
    return error_code_;
  }

 private:
  static int on_error(Display* display, XErrorEvent* event) {
    if (active_ != nullptr && display == active_->display_) {
      if (active_->error_code_ == 0) active_->error_code_ = event->error_code;
      return 0;
    }
    return previous_ != nullptr ? previous_(display, event) : 0;
  }

  static inline ErrorTrap* active_ = nullptr;
  static inline XErrorHandler previous_ = nullptr;
  Display* display_;
  int error_code_ = 0;
};

// The modifier bit the key producing `keysym` sets, or `fallback`.
unsigned modifier_mask(Display* display, KeySym keysym, unsigned fallback) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned mask = fallback;
  for (int modifier = 0; code != 0 && modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[modifier * map->max_keypermod + i] == code) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

class X11ShortcutService final : public ShortcutService {
 public:
  explicit X11ShortcutService(x11::DisplayPtr display)
      : display_(std::move(display)), root_(DefaultRootWindow(display_.get())) {
    Display* d = display_.get();
    alt_ = modifier_mask(d, XK_Alt_L, Mod1Mask);
    super_ = modifier_mask(d, XK_Super_L, Mod4Mask);
    const unsigned num_lock = modifier_mask(d, XK_Num_Lock, 0);
    lock_variants_ = {0u, LockMask, num_lock, LockMask | num_lock};
    // Holding a combination then sends presses without releases in between,
    // so a repeat can be told from a new press.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    watch_connection();
  }

  ~X11ShortcutService() override {
    g_source_destroy(source_);
    g_source_unref(source_);
  }

  void set_handler(ShortcutHandler handler) override { handler_ = std::move(handler); }

  Status register_combination(const KeyCombination& combination) override {
    if (grabs_.count(combination.id()) != 0) {
      return Error{combination.to_string() + " is already registered"};
    }
    Display* d = display_.get();
    const KeyCode code = XKeysymToKeycode(d, x11::keysym_for_code(combination.key));
    if (code == 0) {
      return Error{"no key of the keyboard layout produces " + combination.key};
    }
    const Grab grab{combination, code, x_modifiers(combination.modifiers)};
    ErrorTrap trap(d);
    for (unsigned locks : lock_variants_) {
      XGrabKey(d, code, grab.modifiers | locks, root_, False, GrabModeAsync, GrabModeAsync);
    }
    const int error = trap.finish();
    if (error != 0) {
      ungrab(grab);
      if (error == BadAccess) {
        return Error{combination.to_string() + " is already taken by another application"};
      }
      return Error{"grab " + combination.to_string() + ": X error " + std::to_string(error)};
    }
    grabs_.emplace(combination.id(), grab);
    return {};
  }

  Status unregister_combination(const KeyCombination& combination) override {
    auto found = grabs_.find(combination.id());
    if (found == grabs_.end()) return Error{combination.to_string() + " is not registered"};
    ungrab(found->second);
    for (auto it = held_.begin(); it != held_.end();) {
      it = it->second.id() == combination.id() ? held_.erase(it) : std::next(it);
    }
    grabs_.erase(found);
    return {};
  }

  bool is_registered(const KeyCombination& combination) const override {
    return grabs_.count(combination.id()) != 0;
  }
  bool available() const override { return true; }

 private:
  struct Grab {
    KeyCombination combination;
    KeyCode code;
    unsigned modifiers;
  };

  // The X source of the GLib main loop: Xlib may already have read events
  // into its queue, which the file descriptor no longer shows.
  struct XSource {
    GSource base;
    X11ShortcutService* service;
  };

  void watch_connection() {
    static GSourceFuncs funcs = {
        [](GSource* source, gint* timeout) -> gboolean {
          *timeout = -1;
          return XPending(reinterpret_cast<XSource*>(source)->service->display_.get()) > 0;
        },
        [](GSource* source) -> gboolean {
          return XPending(reinterpret_cast<XSource*>(source)->service->display_.get()) > 0;
        },
        [](GSource* source, GSourceFunc, gpointer) -> gboolean {
          reinterpret_cast<XSource*>(source)->service->dispatch_events();
          return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr, nullptr};
    source_ = g_source_new(&funcs, sizeof(XSource));
    reinterpret_cast<XSource*>(source_)->service = this;
    g_source_add_unix_fd(source_, ConnectionNumber(display_.get()), G_IO_IN);
    g_source_attach(source_, nullptr);
  }

  void dispatch_events() {
    Display* d = display_.get();
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == KeyPress) {
        on_press(event.xkey);
      } else if (event.type == KeyRelease) {
        on_release(event.xkey);
      }
    }
  }

  void on_press(const XKeyEvent& key) {
    const unsigned modifiers = key.state & (ShiftMask | ControlMask | alt_ | super_);
    for (const auto& [id, grab] : grabs_) {
      if (grab.code != key.keycode || grab.modifiers != modifiers) continue;
      if (!held_.emplace(key.keycode, grab.combination).second) return;  // auto-repeat
      const KeyCombination pressed = grab.combination;
      if (handler_) handler_(pressed, KeyState::Pressed);
      return;
    }
  }

  // By key alone: the modifiers may have been let go first.
  void on_release(const XKeyEvent& key) {
    auto found = held_.find(key.keycode);
    if (found == held_.end()) return;
    const KeyCombination released = found->second;
    held_.erase(found);
    if (handler_) handler_(released, KeyState::Released);
  }

  void ungrab(const Grab& grab) {
    for (unsigned locks : lock_variants_) {
      XUngrabKey(display_.get(), grab.code, grab.modifiers | locks, root_);
    }
    XFlush(display_.get());
  }

  unsigned x_modifiers(std::uint8_t modifiers) const {
    unsigned mask = 0;
    if (modifiers & modifier::kCtrl) mask |= ControlMask;
    if (modifiers & modifier::kShift) mask |= ShiftMask;
    if (modifiers & modifier::kAlt) mask |= alt_;
    if (modifiers & modifier::kSuper) mask |= super_;
    return mask;
  }

  x11::DisplayPtr display_;
  Window root_;
  unsigned alt_ = Mod1Mask, super_ = Mod4Mask;
  std::set<unsigned> lock_variants_;
  GSource* source_ = nullptr;
  ShortcutHandler handler_;
  std::map<std::uint32_t, Grab> grabs_;
  std::map<unsigned, KeyCombination> held_;  // pressed combinations by key code
};

}  // namespace

std::unique_ptr<ShortcutService> make_shortcut_service() {
  if (session::is_wayland()) return make_unavailable_shortcut_service("a Wayland session");
  Result<x11::DisplayPtr> display = x11::open_display();
  if (!display.ok()) return make_unavailable_shortcut_service(display.error());
  return std::make_unique<X11ShortcutService>(std::move(display).value());
}

}  // namespace lumeno::platform
