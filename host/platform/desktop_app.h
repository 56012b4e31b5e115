// The desktop application framework: the event loop, the one main window
// with its web view on the embedded documents, the page side of the command
// bridge and host events. One backend per platform (linux/ now).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/bridge.h"
#include "bridge/json.h"
#include "bridge/result.h"

namespace lumeno::platform {

struct AppOptions {
  // Allow WebKit's automation (WebDriver) to drive the window. Set only by an
  // explicit command-line argument; a normal start never allows it.
  bool automation = false;
};

// The main window (label `main`). Main thread only; each operation fails
// with the toolkit's text.
class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // True while shown, minimised or behind other windows included.
  virtual Result<bool> is_visible() = 0;
  virtual Status show() = 0;
  // Returns once the window system has processed the hiding, so another
  // connection can hand the focus on right after.
  virtual Status hide() = 0;
  // Un-minimises the window; nothing when it is not minimised.
  virtual Status restore() = 0;
  // Brings the window to the front with the keyboard focus.
  virtual Status focus() = 0;
};

// What host commands use of the application: the main window, events to the
// page and the main loop. The CLI harness has one without a window.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Main thread only: the main window, or nullptr when there is none (not yet
  // created, closed, or a process without windows).
  virtual MainWindow* find_main_window() = 0;

  // Thread-safe: runs `task` on the main loop, never on the calling thread
  // (a process without a loop runs it at once); once the loop has ended, as
  // the process shuts down, never.
  virtual void post_to_main(std::function<void()> task) = 0;

  // Thread-safe: delivers `event` with `payload` to every listener in the page.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

class DesktopApp : public Desktop {
 public:
  // Runs the event loop. When the loop is ready, creates the main window on
  // the start document, then runs `setup` before any page message is handled,
  // and dispatches page commands through `commands` from then on. Returns
  // when the last window has closed, or with the error of the window's
  // creation or of `setup`.
  virtual Status run(const CommandTable& commands, std::function<Status()> setup) = 0;

  // Before `run`: `focused` runs on the main loop each time the main window
  // gets the keyboard focus.
  virtual void set_focus_handler(std::function<void()> focused) = 0;
};

// Builds the framework (the toolkit and its services). Fails when the
// display or toolkit cannot be initialised.
Result<std::unique_ptr<DesktopApp>> build_desktop_app(int& argc, char**& argv,
                                                      const AppOptions& options);

}  // namespace lumeno::platform
