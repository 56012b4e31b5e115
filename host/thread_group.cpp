/*
 * Runs each started body on its own thread with a shared finished flag, and joins finished threads
 * whenever a new one starts. Destruction sets the stopping flag under the mutex, wakes every
 * sleeper, then joins the rest.
 */
#include "thread_group.h"

#include <system_error>

namespace lumeno {

ThreadGroup::~ThreadGroup() {
  std::vector<Member> members;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Joining happens outside the lock, because a body waking from sleep_unless_stopping must take
    // the mutex again before it can return.
    members.swap(members_);
  }
  stopping_changed_.notify_all();
  for (Member& member : members) member.thread.join();
}

std::optional<std::string> ThreadGroup::start(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = members_.begin(); it != members_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = members_.erase(it);
    } else {
      ++it;
    }
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), finished] {
      body();
      finished->store(true);
    });
    members_.push_back({std::move(thread), finished});
  } catch (const std::system_error& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

bool ThreadGroup::sleep_unless_stopping(std::chrono::steady_clock::duration duration) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopping_changed_.wait_for(lock, duration, [this] { return stopping_; });
}

}  // namespace lumeno
