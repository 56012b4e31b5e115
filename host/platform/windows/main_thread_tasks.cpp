#include "platform/windows/main_thread_tasks.h"

#include <utility>

#include "platform/windows/message_window.h"

namespace lumeno::platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"LumenoMainThreadTasks";
constexpr UINT kRunTasks = WM_APP + 1;

}  // namespace

Result<std::unique_ptr<MainThreadTasks>> MainThreadTasks::create() {
  Result<HWND> window = create_message_window(kWindowClass, &MainThreadTasks::window_procedure);
  if (!window.ok()) return prefixed("the main thread's task window", window.error());
  std::unique_ptr<MainThreadTasks> tasks(new MainThreadTasks(window.value()));
  SetWindowLongPtrW(window.value(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tasks.get()));
  return tasks;
}

MainThreadTasks::~MainThreadTasks() { DestroyWindow(window_); }

void MainThreadTasks::post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  // One message stands for every task queued before it runs.
  if (tasks_.size() == 1) PostMessageW(window_, kRunTasks, 0, 0);
}

// Runs the tasks queued so far; one posted meanwhile waits for the next
// message, so a task that posts another never runs it inside itself.
void MainThreadTasks::run_posted() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready.swap(tasks_);
  }
  for (std::function<void()>& task : ready) task();
}

LRESULT CALLBACK MainThreadTasks::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<MainThreadTasks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == kRunTasks) {
    self->run_posted();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lumeno::platform::win32
