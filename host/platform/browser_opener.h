// Handing a web address to the user's default browser. The browser runs on
// as an independent process. The hand-over program is watched only for a
// short grace period: without a desktop session it may run the browser
// itself, in the foreground, until the browser closes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/result.h"

namespace lumeno::platform {

// How a hand-over went: the program's exit code when it ended within the
// grace period, nullopt when it was still running then, or "open system
// browser: …" when it could not be started or waited for.
using HandOverOutcome = Result<std::optional<int>>;
using HandOverDone = std::function<void(HandOverOutcome)>;

class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;

  // Starts the system's hand-over program with `url` as one argument,
  // unchanged, and returns without waiting for it. `done` gets the outcome
  // exactly once, from any thread, possibly before this returns. When the
  // opener is destroyed first, a program still in its grace period counts as
  // still running. Main thread only.
  virtual void hand_over(const std::string& url, std::chrono::milliseconds grace,
                         HandOverDone done) = 0;
};

// The platform's hand-over (Linux: `xdg-open`, looked up on PATH; Windows:
// `rundll32.exe url.dll,FileProtocolHandler` from the system folder).
std::unique_ptr<BrowserOpener> make_browser_opener();

}  // namespace lumeno::platform
