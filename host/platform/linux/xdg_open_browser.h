// The Linux browser hand-over: a program run with the address as its only
// argument (no shell), standard output and error discarded, standard input
// inherited.
#pragma once

#include <string>

#include "platform/browser_opener.h"

namespace lumeno::platform {

class XdgOpenBrowser : public BrowserOpener {
 public:
  // `program` is looked up on PATH when it has no slash; tests name a script.
  explicit XdgOpenBrowser(std::string program = "xdg-open") : program_(std::move(program)) {}

  // A child ended by a signal counts as exit code 128 + signal, as in a shell.
  Result<int> hand_over(const std::string& url) override;

 private:
  std::string program_;
};

}  // namespace lumeno::platform
