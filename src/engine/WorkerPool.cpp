/*
 * Worker threads take tasks in posting order from one locked deque, while replies gather in a
 * separate locked vector that Drain empties in one go. Tasks and replies run with no lock held, so
 * either may post more work without deadlock.
 */
#include "engine/WorkerPool.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace Mirvel::Engine {

void MainThreadQueue::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(fn));
}

std::size_t MainThreadQueue::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Replies posted while the batch runs land in the emptied vector and wait for the next Drain,
    // so one that reposts itself cannot loop here forever.
    batch.swap(items_);
  }
  for (auto& fn : batch) fn();
  return batch.size();
}

std::size_t MainThreadQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

WorkerPool::WorkerPool(int threads) {
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && busy_ == 0; });
}

void WorkerPool::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and everything queued has run
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // Raised under the same lock as the pop; otherwise WaitIdle could see an empty deque and no
      // busy thread before this task had started.
      ++busy_;
    }
    try {
      task();
    } catch (const std::exception& e) {
      Log::ProcessSink().Write(LogLevel::Error, std::string("Worker task failed: ") + e.what());
    } catch (...) {
      Log::ProcessSink().Write(LogLevel::Error, "Worker task failed with an unknown error");
    }
    {
      std::lock_guard lock(mutex_);
      --busy_;
      if (tasks_.empty() && busy_ == 0) idle_.notify_all();
    }
  }
}

}  // namespace Mirvel::Engine
