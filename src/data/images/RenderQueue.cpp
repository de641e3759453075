/*
 * Lets one render run at a time and starts the next from inside the Finish of the one before. Run
 * either starts a request, queues it or, when the current render is overdue, abandons the queue
 * and starts the new one. Finish holds the shared State weakly, so it may be called after the
 * queue has gone.
 */
#include "data/images/RenderQueue.h"

#include "engine/World.h"

namespace Mirvel::Data {
namespace {

double Now() {
  const Engine::World* world = Engine::World::Current();
  return world ? world->GetClock().Time() : 0.0;
}

}  // namespace

RenderQueue::RenderQueue(double staleSeconds) : state_(std::make_shared<State>()) {
  state_->staleSeconds = staleSeconds;
}

std::size_t RenderQueue::Waiting() const { return state_->queue.size(); }
bool RenderQueue::Running() const { return state_->running; }

void RenderQueue::Run(std::function<void(Finish)> start, std::function<void()> abandon) {
  if (state_->running) {
    // With a limit of 5 s and a render started at 12, a request at 16.9 waits and one at 17 takes
    // over.
    if (Now() - state_->lastRunTime < state_->staleSeconds) {
      state_->queue.push_back({std::move(start), std::move(abandon)});
      return;
    }
    // Emptied before the abandon calls, since one of them may call Run again.
    std::deque<Waiter> stale = std::move(state_->queue);
    state_->queue.clear();
    for (const Waiter& w : stale)
      if (w.abandon) w.abandon();
  }
  Start(state_, std::move(start));
}

void RenderQueue::Start(const std::shared_ptr<State>& state, std::function<void(Finish)> start) {
  state->running = true;
  state->lastRunTime = Now();
  // The number ties a Finish to its own run. Without it, a late Finish from an overdue render
  // would mark the newer one as ended and start a third beside it.
  const std::uint64_t run = ++state->run;
  std::weak_ptr<State> weak = state;
  start([weak, run] {
    auto s = weak.lock();
    if (!s || s->run != run || !s->running) return;
    s->running = false;
    if (s->queue.empty()) return;
    Waiter next = std::move(s->queue.front());
    s->queue.pop_front();
    Start(s, std::move(next.start));
  });
}

}  // namespace Mirvel::Data
