// The desktop application framework: the event loop, the one main window
// with its web view on the embedded documents, the page side of the command
// bridge and host events. One backend per platform: linux/gtk_app.cpp
// (GTK + WebKitGTK), windows/webview2_app.cpp (Win32 + WebView2).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/json.h"
#include "bridge/result.h"

namespace lumeno::platform {

struct AppOptions {
  // Allow WebKit's automation (WebDriver) to drive the window. Set only by an
  // explicit command-line argument; a normal start never allows it. Windows:
  // ignored, the WebView2 window has no automation.
  bool automation = false;
  // Create the main window without showing it (a start at login); the
  // window shortcut or a later start shows it.
  bool start_hidden = false;
  // Open the start document on the quick launcher.
  bool start_on_launcher = false;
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
  // Closes the window for good, which ends `DesktopApp::run`, whatever the
  // close handler would say.
  virtual Status close() = 0;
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
  // creation or of `setup`. The window is shown unless the options say
  // otherwise.
  virtual Status run(const CommandTable& commands, std::function<Status()> setup) = 0;

  // Before `run`: `focused` runs on the main loop each time the main window
  // gets the keyboard focus.
  virtual void set_focus_handler(std::function<void()> focused) = 0;

  // Before `run`: asked on the main loop each time the user closes the main
  // window. When it answers true the window is hidden instead and the
  // process goes on; without a handler, closing ends `run`.
  virtual void set_close_handler(std::function<bool()> keep_running) = 0;
};

// Builds the framework (the toolkit and its services). Fails when the
// display or toolkit cannot be initialised. Linux: GTK on the display.
// Windows: COM and the main loop's task window; the WebView2 runtime is
// looked for when `run` creates the window, whose creation then fails
// without it.
Result<std::unique_ptr<DesktopApp>> build_desktop_app(int& argc, char**& argv,
                                                      const AppOptions& options);

// The process's command-line arguments in UTF-8, the program first, without
// the toolkit's own. Linux: `argv`, once GTK has taken its options
// (--display, --gtk-module, ...) out of it without opening the display.
// Windows: read again from the wide command line, since `argv` holds them
// in the ANSI code page, which cannot spell every text.
std::vector<std::string> command_line_arguments(int& argc, char**& argv);

}  // namespace lumeno::platform
