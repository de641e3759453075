// WorkerPool runs blocking work (file reads and writes, serialisation,
// transfers, decoding) off the main thread; MainThreadQueue carries the
// replies back, drained by the world once per frame.
//
//   world.PostWork([path] { return ReadFile(path); },
//                  [weakSelf](std::string bytes) { if (auto* s = weakSelf.Get()) s->OnRead(bytes); },
//                  anchorFlag);
//
// A reply whose owner is gone is dropped. The pool finishes every queued task
// before it is destroyed.
//
// Thread rules: Post and MainThreadQueue::Post are safe from any thread;
// Drain runs on the main thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Mirvel::Engine {

class MainThreadQueue {
 public:
  void Post(std::function<void()> fn);
  // Runs everything posted before this call; returns how many ran.
  std::size_t Drain();
  std::size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> items_;
};

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> task);
  // Blocks until no task is queued or running.
  void WaitIdle();
  int ThreadCount() const { return static_cast<int>(threads_.size()); }

 private:
  void Run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  int busy_ = 0;
  bool stopping_ = false;
};

}  // namespace Mirvel::Engine
