// lumeno_shortcut_probe: presses a global shortcut with XTest and reports
// when a hidden window reacted, seen from outside on an X connection of its
// own: the MapNotify and the FocusIn of the window, in that order.
//   lumeno_shortcut_probe WINDOW MODS+KEY [PROBE_KEY]
// With PROBE_KEY it types that key once the window has the input focus; the
// caller finds out from the page when the key arrived. Prints one JSON line
// of wall-clock times in milliseconds (comparable with the page's
// performance.timeOrigin + performance.now()):
//   {"press":…,"mapped":…,"focused":…,"probe":…}
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kLimitMs = 5000;

double wall_ms() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::vector<KeyCode> keycodes(Display* display, const std::string& combination) {
  std::vector<KeyCode> codes;
  std::stringstream tokens(combination);
  std::string token;
  while (std::getline(tokens, token, '+')) {
    const char* name = token == "ctrl"    ? "Control_L"
                       : token == "shift" ? "Shift_L"
                       : token == "alt"   ? "Alt_L"
                                          : token.c_str();
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    if (code == 0) {
      std::fprintf(stderr, "no key for %s\n", token.c_str());
      std::exit(2);
    }
    codes.push_back(code);
  }
  return codes;
}

// Presses every key in order and lets go in reverse, at once.
void press(Display* display, const std::vector<KeyCode>& codes) {
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    XTestFakeKeyEvent(display, *code, False, CurrentTime);
  }
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: lumeno_shortcut_probe WINDOW MODS+KEY [PROBE_KEY]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const std::vector<KeyCode> shortcut = keycodes(display, argv[2]);
  const std::vector<KeyCode> probe = argc == 4 ? keycodes(display, argv[3]) : std::vector<KeyCode>{};

  XSelectInput(display, window, StructureNotifyMask | FocusChangeMask);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsUnmapped) {
    std::fprintf(stderr, "the window is not hidden\n");
    return 1;
  }

  const double pressed = wall_ms();
  press(display, shortcut);
  double mapped = 0, focused = 0, probed = 0;
  while (focused == 0) {
    if (XPending(display) == 0) {
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      if (poll(&connection, 1, static_cast<int>(pressed + kLimitMs - wall_ms())) <= 0) {
        std::fprintf(stderr, "the window did not %s in time\n", mapped == 0 ? "map" : "take the focus");
        return 1;
      }
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.window == window && mapped == 0) mapped = wall_ms();
    // The focus may arrive while the shortcut's passive grab is still active.
    if (event.type == FocusIn && event.xfocus.window == window && event.xfocus.detail != NotifyPointer &&
        mapped != 0) {
      focused = wall_ms();
    }
  }
  if (!probe.empty()) {
    probed = wall_ms();
    press(display, probe);
  }
  std::printf("{\"press\":%.3f,\"mapped\":%.3f,\"focused\":%.3f,\"probe\":%.3f}\n", pressed, mapped,
              focused, probed);
  XCloseDisplay(display);
  return 0;
}
