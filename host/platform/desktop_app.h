// The desktop application framework: the event loop, the one main window
// with its web view on the embedded documents, the page side of the command
// bridge and host events. One backend per platform (linux/ now).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge.h"
#include "json.h"
#include "result.h"

namespace lumeno::platform {

struct AppOptions {
  // Allow WebKit's automation (WebDriver) to drive the window. Set only by an
  // explicit command-line argument; a normal start never allows it.
  bool automation = false;
};

class DesktopApp {
 public:
  virtual ~DesktopApp() = default;

  // Runs the event loop. When the loop is ready, creates the main window on
  // the start document, then runs `setup` before any page message is handled,
  // and dispatches page commands through `commands` from then on. Returns
  // when the last window has closed, or with the error of the window's
  // creation or of `setup`.
  virtual Status run(const CommandTable& commands, std::function<Status()> setup) = 0;

  // Thread-safe: runs `task` on the main loop.
  virtual void post_to_main(std::function<void()> task) = 0;

  // Thread-safe: delivers `event` with `payload` to every listener in the page.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

// Builds the framework (the toolkit and its services). Fails when the
// display or toolkit cannot be initialised.
Result<std::unique_ptr<DesktopApp>> build_desktop_app(int& argc, char**& argv,
                                                      const AppOptions& options);

}  // namespace lumeno::platform
