// The Linux browser hand-over: a program run with the address as its only
// argument (no shell), standard output and error discarded, standard input
// inherited. A thread of this object watches each run: for its exit code
// within the grace period, then only to reap it once it ends.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/browser_opener.h"
#include "thread_group.h"

namespace lumeno::platform {

class XdgOpenBrowser : public BrowserOpener {
 public:
  // `program` is looked up on PATH when it has no slash; tests name a script.
  explicit XdgOpenBrowser(std::string program = "xdg-open") : program_(std::move(program)) {}
  // Ends every watch at once and joins its thread; programs still running
  // are left to run.
  ~XdgOpenBrowser() override = default;
  XdgOpenBrowser(const XdgOpenBrowser&) = delete;
  XdgOpenBrowser& operator=(const XdgOpenBrowser&) = delete;

  // A child ended by a signal counts as exit code 128 + signal, as in a shell.
  void hand_over(const std::string& url, std::chrono::milliseconds grace,
                 HandOverDone done) override;

 private:
  void watch(pid_t child, std::chrono::milliseconds grace, const HandOverDone& done);

  std::string program_;
  ThreadGroup watches_;  // last: its threads end before what they use
};

}  // namespace lumeno::platform
