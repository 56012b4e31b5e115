// Threads started for work that may outlive the call that starts it (a
// typing run, a watch over a child process), joined at the latest when the
// group ends. Threads that have finished are joined as new ones start, so
// the list stays short.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumeno {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  // Ends every sleep at once, then joins every thread.
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs `body` on a thread of its own; the system's text when no thread can
  // be started.
  std::optional<std::string> start(std::function<void()> body);

  // For the group's threads: sleeps for `duration`; false when cut short
  // because the group is ending.
  bool sleep_unless_stopping(std::chrono::steady_clock::duration duration);

 private:
  struct Member {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::vector<Member> members_;
};

}  // namespace lumeno
