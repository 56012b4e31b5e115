// X11 backend of the foreground: through the window manager's
// _NET_ACTIVE_WINDOW where an EWMH window manager runs, else the input focus
// and the top-level windows it lies in; unavailable in a Wayland session.
// Each call opens a connection of its own, so any thread may call.
#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/foreground.h"
#include "platform/linux/wayland_session.h"
#include "platform/linux/x11_support.h"

namespace lumeno::platform {
namespace {

constexpr auto kActivationTimeout = std::chrono::seconds(3);

bool has_focus_within(Display* display, Window window) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const std::vector<Window> chain = x11::ancestry(display, focus);
  return std::find(chain.begin(), chain.end(), window) != chain.end();
}

std::vector<Window> top_level_windows(Display* display) {
  if (x11::window_manager_keeps_active_window(display)) {
    std::vector<unsigned long> clients =
        x11::property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
    return {clients.begin(), clients.end()};
  }
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> windows;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    windows.assign(children, children + count);
    if (children != nullptr) XFree(children);
  }
  return windows;
}

class X11Foreground final : public Foreground {
 public:
  std::optional<ForeignWindow> active() override {
    if (wayland_) return std::nullopt;
    Result<x11::DisplayPtr> connection = x11::open_display();
    if (!connection.ok()) return std::nullopt;
    Display* display = connection.value().get();
    if (x11::window_manager_keeps_active_window(display)) {
      std::vector<unsigned long> active =
          x11::property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
      if (active.empty() || active[0] == None) return std::nullopt;
      return active[0];
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const std::vector<Window> chain = x11::ancestry(display, focus);
    if (chain.empty()) return std::nullopt;
    return chain.back();  // the top-level window, a child of the root
  }

  // Without a display `active` finds nothing, and typing is unavailable too.
  bool available() override { return !wayland_; }

  bool exists(ForeignWindow window) override {
    Result<x11::DisplayPtr> connection = x11::open_display();
    if (!connection.ok()) return false;
    const std::vector<Window> windows = top_level_windows(connection.value().get());
    return std::find(windows.begin(), windows.end(), window) != windows.end();
  }

  Status activate(ForeignWindow window) override {
    Result<x11::DisplayPtr> connection = x11::open_display();
    if (!connection.ok()) return Error{connection.error()};
    Display* display = connection.value().get();
    const Window root = DefaultRootWindow(display);
    if (x11::window_manager_keeps_active_window(display)) {
      // Source 2 says the request comes from the user's own action, so
      // focus-stealing prevention lets it through.
      XEvent request{};
      request.xclient.type = ClientMessage;
      request.xclient.window = window;
      request.xclient.message_type = x11::atom(display, "_NET_ACTIVE_WINDOW");
      request.xclient.format = 32;
      request.xclient.data.l[0] = 2;
      request.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    } else {
      XRaiseWindow(display, window);
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XSync(display, False);

    const auto deadline = std::chrono::steady_clock::now() + kActivationTimeout;
    while (!has_focus_within(display, window)) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::ostringstream text;
        text << "window 0x" << std::hex << window << " did not get the keyboard focus";
        return Error{text.str()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

 private:
  // The X11 focus names Xwayland's windows alone there.
  const bool wayland_ = session::is_wayland();
};

}  // namespace

std::unique_ptr<Foreground> make_foreground() { return std::make_unique<X11Foreground>(); }

}  // namespace lumeno::platform
