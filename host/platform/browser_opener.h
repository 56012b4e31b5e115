// Handing a web address to the user's default browser. The browser runs on
// as an independent process; only the hand-over is waited for.
#pragma once

#include <memory>
#include <string>

#include "result.h"

namespace lumeno::platform {

class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;

  // Runs the system's hand-over program with `url` as one argument, unchanged,
  // and waits for it to exit. Answers its exit code, or "open system browser:
  // …" when it cannot be started or waited for.
  virtual Result<int> hand_over(const std::string& url) = 0;
};

// The platform's hand-over (Linux: `xdg-open`, looked up on PATH).
std::unique_ptr<BrowserOpener> make_browser_opener();

}  // namespace lumeno::platform
