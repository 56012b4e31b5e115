// The Linux browser hand-over: a program run with the address as its only
// argument (no shell), standard output and error discarded, standard input
// inherited. A thread of this object watches each run: for its exit code
// within the grace period, then only to reap it once it ends.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser_opener.h"

namespace lumeno::platform {

class XdgOpenBrowser : public BrowserOpener {
 public:
  // `program` is looked up on PATH when it has no slash; tests name a script.
  explicit XdgOpenBrowser(std::string program = "xdg-open") : program_(std::move(program)) {}
  // Ends every watch at once and joins its thread; programs still running
  // are left to run.
  ~XdgOpenBrowser() override;
  XdgOpenBrowser(const XdgOpenBrowser&) = delete;
  XdgOpenBrowser& operator=(const XdgOpenBrowser&) = delete;

  // A child ended by a signal counts as exit code 128 + signal, as in a shell.
  void hand_over(const std::string& url, std::chrono::milliseconds grace,
                 HandOverDone done) override;

 private:
  void watch(pid_t child, std::chrono::milliseconds grace, const HandOverDone& done);
  // Sleeps for `duration`; false when cut short by the destructor.
  bool sleep_unless_stopping(std::chrono::milliseconds duration);

  std::string program_;

  struct Watch {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::vector<Watch> watches_;
};

}  // namespace lumeno::platform
