/*
 * Runs submitted tasks in FIFO order on a fixed set of threads that share one queue under one
 * mutex. Each thread sleeps on `ready_` until a task arrives or the destructor sets `stopping_`.
 */
#include "bridge/worker_pool.h"

namespace lumeno {

WorkerPool::WorkerPool(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // A worker returns only once the queue is empty, so a stop still runs every task queued
      // before it.
      if (tasks_.empty()) return;  // stopping and drained
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so other workers can take tasks and `submit` can queue while
    // it runs.
    task();
  }
}

}  // namespace lumeno
