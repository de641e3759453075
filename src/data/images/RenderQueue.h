// RenderQueue: runs model renders one at a time, first come first served.
// A render that has run longer than the queue's limit no longer holds up a
// new request: the waiting ones are abandoned (each told so once) and the
// new one starts. Used by the image service (5 s) and the template and
// glTF thumbnail generators (10 s).
//
// Each start gets a Finish to call once when its render has ended; a late
// Finish of an abandoned render changes nothing. Time is the current
// world's clock. Plain object; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace Mirvel::Data {

class RenderQueue {
 public:
  using Finish = std::function<void()>;

  explicit RenderQueue(double staleSeconds);

  void Run(std::function<void(Finish)> start, std::function<void()> abandon);
  std::size_t Waiting() const;
  bool Running() const;

 private:
  struct Waiter {
    std::function<void(Finish)> start;
    std::function<void()> abandon;
  };
  struct State {
    double staleSeconds = 0;
    std::deque<Waiter> queue;
    bool running = false;
    double lastRunTime = 0;
    std::uint64_t run = 0;
  };
  static void Start(const std::shared_ptr<State>& state, std::function<void(Finish)> start);
  std::shared_ptr<State> state_;
};

}  // namespace Mirvel::Data
