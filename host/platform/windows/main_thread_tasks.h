// Work for the main thread's message loop, posted from any thread.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "bridge/result.h"

namespace lumeno::platform::win32 {

// A message-only window of the thread that creates it runs the posted tasks,
// in the order they were posted, when the thread's message loop dispatches
// its message. Tasks still waiting when the loop has ended never run; they
// are dropped with the queue.
class MainThreadTasks {
 public:
  // REQUIRES: called on the main thread. Fails with the Windows error.
  static Result<std::unique_ptr<MainThreadTasks>> create();
  ~MainThreadTasks();

  // Thread-safe; never runs `task` on the calling thread.
  void post(std::function<void()> task);

 private:
  explicit MainThreadTasks(HWND window) : window_(window) {}
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted();

  HWND window_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
};

}  // namespace lumeno::platform::win32
