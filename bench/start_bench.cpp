// Cold start: the app, on a fresh data home, against the bare WebKitGTK
// window (lumeno_bare_webview) showing the same start document, each from
// process spawn to the first frame of its first view on screen. Needs an
// X11 display (no window manager: the windows map at once) and, for the
// app's device key, a Secret Service.
//   lumeno_start_bench APP BARE_WEBVIEW DOCUMENT_DIR [--trace]
// Prints: start: VALUE ms (baseline VALUE ms, ratio R.RRx, goal <= 1.5x)
// --trace writes every captured frame (time, colours) to standard error.
//
// The observable is the same for both and taken from outside: the window's
// pixels, read with XGetImage whenever the X server reports drawing into the
// window (DAMAGE), from spawn on. Neither the page nor the host reports
// anything, and the reading costs nothing between drawings. Without its
// bridge the page of the bare window goes straight to the sign-in view; the
// app, with no stored session, lands on that same view once it has read its
// device key and found no session, so both end on the same picture (the
// bare one with its host-only controls disabled). A freshly mapped web view
// is one flat colour; the start document's loading line is a couple of
// hundred (the grey levels of one short text on the background); the view,
// with its cards, controls and text, has a thousand and more, and still
// over kViewColours when drawn before its illustration. The first frame
// past kViewColours is the first frame of the view.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"

extern char** environ;

namespace lumeno::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 7;
constexpr unsigned kViewColours = 400;
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr double kGoal = 1.5;

bool trace = false;

// The distinct 24-bit colours of an image, counted with one bit per colour.
class ColourCounter {
 public:
  ColourCounter() : seen_((1u << 24) / 64) {}
  unsigned count(XImage* image) {
    std::fill(seen_.begin(), seen_.end(), 0);
    unsigned colours = 0;
    for (int y = 0; y < image->height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
      for (int x = 0; x < image->width; ++x) {
        const std::uint32_t colour = row[x] & 0xFFFFFF;
        std::uint64_t& word = seen_[colour >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (colour & 63);
        colours += (word & bit) == 0;
        word |= bit;
      }
    }
    return colours;
  }

 private:
  std::vector<std::uint64_t> seen_;
};

class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
    int error_base;
    if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) {
      throw std::runtime_error("the X server has no DAMAGE extension");
    }
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
  }
  ~Screen() { XCloseDisplay(display_); }

  // The mapped top-level window of `pid` of at least the minimum app size
  // (toolkits also keep a small hidden leader window).
  std::optional<Window> window_of(pid_t pid) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable || attributes.width < 640) {
        continue;
      }
      if (pid_of(children[i]) == pid) found = children[i];
    }
    XFree(children);
    return found;
  }

  // Reports drawing into `window` from now on (see wait_for_drawing).
  void watch(Window window) {
    forget();
    damage_ = XDamageCreate(display_, window, XDamageReportNonEmpty);
    XSync(display_, False);
  }

  void forget() {
    if (damage_ != 0) XDamageDestroy(display_, damage_);
    damage_ = 0;
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent ignored;
      XNextEvent(display_, &ignored);
    }
  }

  // True once the watched window has been drawn into since the last call,
  // false after `limit` without drawing.
  bool wait_for_drawing(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == damage_event_ + XDamageNotify) {
          XDamageSubtract(display_, damage_, None, None);
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(left.count()));
    }
  }

  // The window's distinct colours, or nothing while it cannot be read.
  std::optional<unsigned> colours(Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
    XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes,
                              ZPixmap);
    if (image == nullptr) return std::nullopt;
    const unsigned colours = counter_.count(image);
    XDestroyImage(image);
    return colours;
  }

 private:
  pid_t pid_of(Window window) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  Display* display_;
  int damage_event_ = 0;
  Damage damage_ = 0;
  Atom pid_atom_;
  ColourCounter counter_;
};

// A child with XDG_DATA_HOME in a fresh temporary folder (the app's data
// directory and the web views' storage start empty, as on a first start);
// ended and its folder removed on destruction. The caches stay: a cold
// start is not a first start after installing (the GStreamer registry
// alone takes seconds to build).
class FreshProcess {
 public:
  explicit FreshProcess(const std::vector<std::string>& argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumeno-start-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    std::vector<std::string> variables = {"XDG_DATA_HOME=" + home_};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0) variables.push_back(*entry);
    }
    std::vector<char*> env, args;
    for (auto& variable : variables) env.push_back(variable.data());
    env.push_back(nullptr);
    std::vector<std::string> owned = argv;
    for (auto& arg : owned) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The app's diagnostics (the absent service) would drown the figures.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    started_ = Clock::now();
    const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~FreshProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  bool running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  std::string home_;
  pid_t pid_ = 0;
  Clock::time_point started_;
};

// Seconds from spawn to the first frame of the first view.
double time_to_first_view(Screen& screen, const std::vector<std::string>& argv) {
  FreshProcess process(argv);
  const auto deadline = process.started() + kStartLimit;
  auto since_start = [&] { return std::chrono::duration<double>(Clock::now() - process.started()).count(); };
  std::optional<Window> window;
  while (!window) {
    if (Clock::now() > deadline) throw std::runtime_error(argv[0] + " showed no window within a minute");
    if (!process.running()) throw std::runtime_error(argv[0] + " exited before it showed a window");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    window = screen.window_of(process.pid());
  }
  screen.watch(*window);
  if (trace) std::fprintf(stderr, "%s: window mapped at %.1f ms\n", argv[0].c_str(), since_start() * 1e3);
  // Read once at once (it may have been drawn before it was watched), then
  // after each drawing; a second without any is read anyway.
  for (bool drawn = true; Clock::now() < deadline; drawn = screen.wait_for_drawing(std::chrono::seconds(1))) {
    if (!process.running()) throw std::runtime_error(argv[0] + " exited before it showed a view");
    const double at = since_start();
    const std::optional<unsigned> colours = screen.colours(*window);
    if (trace && colours) {
      std::fprintf(stderr, "%s: %s at %.1f ms: %u colours\n", argv[0].c_str(), drawn ? "drawn" : "quiet",
                   at * 1e3, *colours);
    }
    if (colours && *colours > kViewColours) {
      screen.forget();
      return at;
    }
  }
  screen.forget();
  throw std::runtime_error(argv[0] + " showed no view within a minute");
}

int run(const std::string& app, const std::string& bare, const std::string& document_dir) {
  Screen screen;
  const Timings timings = median_against(
      kRuns, [&] { return time_to_first_view(screen, {app}); },
      [&] { return time_to_first_view(screen, {bare, document_dir}); });
  print_figure("start", timings, Unit::kMilliseconds, kGoal);
  return 0;
}

}  // namespace
}  // namespace lumeno::bench

int main(int argc, char** argv) {
  if (argc < 4 || (argc == 5 && std::strcmp(argv[4], "--trace") != 0) || argc > 5) {
    std::fprintf(stderr, "usage: lumeno_start_bench APP BARE_WEBVIEW DOCUMENT_DIR [--trace]\n");
    return 2;
  }
  lumeno::bench::trace = argc == 5;
  try {
    return lumeno::bench::run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "start benchmark failed: %s\n", error.what());
    return 1;
  }
}
