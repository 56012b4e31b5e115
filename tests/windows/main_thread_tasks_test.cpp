// The window's main-loop posting, run under Wine with a real message loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/main_thread_tasks.h"

namespace lumeno::platform::win32 {
namespace {

// Dispatches this thread's messages until `done` or a generous deadline.
template <typename Condition>
bool pump_until(Condition done) {
  // The deadline makes a missing task fail the ASSERT with the count reached, rather than hang the
  // test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // This waits at most 10 ms for new input, so the loop neither spins nor misses a late post.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

TEST(MainThreadTasks, TasksFromOtherThreadsRunOnTheLoopInTheirOrder) {
  Result<std::unique_ptr<MainThreadTasks>> created = MainThreadTasks::create();
  ASSERT_TRUE(created.ok()) << created.error();
  MainThreadTasks& tasks = *created.value();
  const DWORD main_thread = GetCurrentThreadId();
  // No lock is needed, because the tasks touch `ran` and `elsewhere` only on the thread that
  // dispatches them.
  std::vector<std::string> ran;  // main thread only
  bool elsewhere = false;

  std::vector<std::thread> posters;
  for (char name : {'a', 'b'}) {
    posters.emplace_back([&, name] {
      for (int i = 0; i < 200; ++i) {
        tasks.post([&, name, i] {
          elsewhere |= GetCurrentThreadId() != main_thread;
          ran.push_back(std::string(1, name) + std::to_string(i));
        });
      }
    });
  }
  // Both posters finish before any task runs, so all 400 posts are queued before pumping starts.
  for (std::thread& poster : posters) poster.join();
  ASSERT_TRUE(pump_until([&] { return ran.size() == 400; })) << ran.size();
  EXPECT_FALSE(elsewhere);
  // Only each poster's own order is checked, from a0 to a199; how a's and b's tasks interleave is
  // left free.
  for (char name : {'a', 'b'}) {
    int next = 0;
    for (const std::string& entry : ran) {
      if (entry[0] == name) {
        EXPECT_EQ(entry, std::string(1, name) + std::to_string(next++));
      }
    }
  }
}

TEST(MainThreadTasks, ATaskPostedFromTheMainThreadRunsLaterNeverInsideThePost) {
  Result<std::unique_ptr<MainThreadTasks>> created = MainThreadTasks::create();
  ASSERT_TRUE(created.ok()) << created.error();
  MainThreadTasks& tasks = *created.value();
  std::vector<std::string> ran;
  tasks.post([&] {
    tasks.post([&] { ran.push_back("inner"); });
    ran.push_back("outer");
  });
  // Nothing may run inside post, even when it is called on the loop's own thread.
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(pump_until([&] { return ran.size() == 2; }));
  // "outer" comes first because the inner task is queued while the outer task is running.
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

// As the process ends: the loop no longer dispatches, and what was posted
// then is dropped with the queue, never run.
TEST(MainThreadTasks, TasksLeftWhenTheLoopHasEndedNeverRun) {
  bool ran = false;
  {
    Result<std::unique_ptr<MainThreadTasks>> created = MainThreadTasks::create();
    ASSERT_TRUE(created.ok()) << created.error();
    // The MainThreadTasks object is destroyed at the end of this scope, before any message is
    // dispatched.
    created.value()->post([&] { ran = true; });
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace lumeno::platform::win32
