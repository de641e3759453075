/*
 * Keeps deferred calls and coroutines in one list and runs those that are due, in the order they
 * were added. The public methods build an Entry and hand it to Add; Tick and TickEndOfFrame then
 * walk the list through RunPass, which runs plain calls itself and steps coroutines through
 * StepRoutine. Ending an entry only marks it dead. Compact frees dead entries, and only while
 * passDepth_ is 0, so code called from a pass may add or abort entries without pulling one from
 * under the loop.
 */
#include "engine/Scheduler.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Clock.h"
#include "engine/Log.h"

namespace Mirvel::Engine {

using internal::WaitKind;
using internal::WaitState;

struct Scheduler::Entry {
  enum class Kind { Once, Repeat, RepeatFrames, NextFrame, Routine };
  Kind kind;
  std::uint64_t id = 0;
  std::function<void()> fn;
  Owner owner;
  // Kept apart from owner so that a call given no owner is not mistaken for one whose owner has
  // gone.
  bool hasOwner = false;
  TimeMode mode = TimeMode::Scaled;
  std::int64_t createdFrame = 0;
  double due = 0;
  double interval = 0;
  int frames = 1;
  std::int64_t lastFrame = 0;  // frame of the last run (RepeatFrames)
  bool firstRunDone = false;
  Routine::Handle routine;
  bool dead = false;
  // True while the coroutine body is executing; Compact then keeps the entry even when it is dead,
  // since a running frame must not be destroyed.
  bool running = false;

  // Destroying the frame also runs the destructors of the coroutine's locals, which may call back
  // into the scheduler.
  ~Entry() {
    if (routine) routine.destroy();
  }
  bool OwnerGone() const { return hasOwner && (!owner || !owner->alive.load(std::memory_order_acquire)); }
};

namespace {
// Stamps frame and due time on every fresh wait along a routine's chain.
void StampWaits(Routine::Handle h, const Clock& clock) {
  // Fresh waits are stamped after the resume that created them, so due times count from the moment
  // the routine paused. Waits stamped earlier keep their values, or a long wait would restart on
  // each step.
  for (; h; h = h.promise().child) {
    WaitState& w = h.promise().wait;
    if (!w.fresh) continue;
    w.fresh = false;
    w.frame = clock.FrameCount();
    if (w.kind == WaitKind::Seconds) w.due = clock.Time() + w.seconds;
    if (w.kind == WaitKind::SecondsUnscaled) w.due = clock.UnscaledTime() + w.seconds;
  }
}

// Rethrows the stored exception, the only way to reach its type and message.
void LogRoutineError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine ended by an error: ") + e.what());
  } catch (...) {
    Log::Error("Routine ended by an unknown error");
  }
}
}  // namespace

Scheduler::Scheduler(const Clock& clock) : clock_(clock) {}
Scheduler::~Scheduler() = default;

double Scheduler::Now(TimeMode mode) const {
  return mode == TimeMode::Scaled ? clock_.Time() : clock_.UnscaledTime();
}

// Ids start at 1, leaving 0 for the empty handle. Appending with a rising id keeps the list
// sorted, which Find depends on.
ScheduleHandle Scheduler::Add(std::unique_ptr<Entry> entry) {
  entry->id = ++nextId_;
  entry->createdFrame = clock_.FrameCount();
  ScheduleHandle h(entry->id);
  entries_.push_back(std::move(entry));
  return h;
}

ScheduleHandle Scheduler::After(double delay, std::function<void()> fn, Owner owner, TimeMode mode) {
  auto e = std::make_unique<Entry>();
  e->kind = Entry::Kind::Once;
  e->fn = std::move(fn);
  // Read before the move below: a moved-from shared_ptr is empty, and the call would then count as
  // having no owner.
  e->hasOwner = static_cast<bool>(owner);
  e->owner = std::move(owner);
  e->mode = mode;
  e->due = Now(mode) + std::max(0.0, delay);
  return Add(std::move(e));
}

ScheduleHandle Scheduler::Every(double interval, std::function<void()> fn, double firstDelay, Owner owner,
                                TimeMode mode) {
  // A zero interval could never move the due time forward, so it becomes a call on every frame;
  // the first delay still applies.
  if (interval <= 0) return EveryFrames(1, std::move(fn), firstDelay, std::move(owner), mode);
  auto e = std::make_unique<Entry>();
  e->kind = Entry::Kind::Repeat;
  e->fn = std::move(fn);
  e->hasOwner = static_cast<bool>(owner);
  e->owner = std::move(owner);
  e->mode = mode;
  e->interval = interval;
  e->due = Now(mode) + std::max(0.0, firstDelay);
  return Add(std::move(e));
}

ScheduleHandle Scheduler::EveryFrames(int frames, std::function<void()> fn, double firstDelay, Owner owner,
                                      TimeMode mode) {
  auto e = std::make_unique<Entry>();
  e->kind = Entry::Kind::RepeatFrames;
  e->fn = std::move(fn);
  e->hasOwner = static_cast<bool>(owner);
  e->owner = std::move(owner);
  e->mode = mode;
  e->frames = std::max(1, frames);
  e->due = Now(mode) + std::max(0.0, firstDelay);
  return Add(std::move(e));
}

ScheduleHandle Scheduler::NextFrame(std::function<void()> fn, Owner owner) {
  auto e = std::make_unique<Entry>();
  e->kind = Entry::Kind::NextFrame;
  e->fn = std::move(fn);
  e->hasOwner = static_cast<bool>(owner);
  e->owner = std::move(owner);
  return Add(std::move(e));
}

// Takes the coroutine frame over from the Routine; from here the entry destroys it. An error in
// the first run is logged, not thrown to the caller.
ScheduleHandle Scheduler::StartRoutine(Routine routine, Owner owner) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  auto e = std::make_unique<Entry>();
  e->kind = Entry::Kind::Routine;
  e->hasOwner = static_cast<bool>(owner);
  e->owner = std::move(owner);
  e->routine = h;
  ScheduleHandle handle = Add(std::move(e));
  Entry* entry = entries_.back().get();
  // First run happens now, up to the first wait.
  entry->running = true;
  // Counts as a pass, so an Abort or AbortAll made by the body only marks entries, and `entry`
  // stays valid across the resume even if the vector grows.
  ++passDepth_;
  h.resume();
  --passDepth_;
  entry->running = false;
  if (h.done()) {
    if (h.promise().error) LogRoutineError(h.promise().error);
    entry->dead = true;
  } else {
    StampWaits(h, clock_);
  }
  // Re-find: the routine body may have added entries (the vector can move).
  if (Entry* again = Find(handle.Id()); again && again->dead) {
    if (passDepth_ == 0) Compact();
    return {};
  }
  return handle;
}

// Returns null for id 0 and for entries already freed. Entries that are dead but not yet freed are
// still found, so callers test `dead` themselves.
Scheduler::Entry* Scheduler::Find(std::uint64_t id) const {
  if (id == 0) return nullptr;
  // Entries are kept in id order, so a binary search finds them.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                             [](const std::unique_ptr<Entry>& e, std::uint64_t v) { return e->id < v; });
  if (it == entries_.end() || (*it)->id != id) return nullptr;
  return it->get();
}

bool Scheduler::Abort(ScheduleHandle& handle) {
  Entry* e = Find(handle.Id());
  handle = ScheduleHandle();
  if (!e || e->dead) return false;
  // Inside a pass this mark is all that happens; the pass skips the entry and frees it at its end.
  e->dead = true;
  // A routine frame is destroyed only once it is not executing.
  if (!e->running && passDepth_ == 0) Compact();
  return true;
}

bool Scheduler::IsActive(ScheduleHandle handle) const {
  Entry* e = Find(handle.Id());
  return e && !e->dead;
}

std::size_t Scheduler::ActiveCount() const {
  std::size_t n = 0;
  for (const auto& e : entries_) n += !e->dead;
  return n;
}

void Scheduler::AbortAll() {
  for (auto& e : entries_) e->dead = true;
  if (passDepth_ == 0) Compact();
}

// Tells whether a wait is over in this pass. Requiring a later frame than the stamped one makes
// even a wait of zero seconds last until the next frame. Only EndOfFrame waits end in the
// end-of-frame pass, and they end nowhere else.
bool Scheduler::WaitOver(const WaitState& w, bool endOfFrame) const {
  const std::int64_t frame = clock_.FrameCount();
  switch (w.kind) {
    case WaitKind::None:
      return !endOfFrame && frame > w.frame;
    case WaitKind::NextFrame:
      return !endOfFrame && frame > w.frame;
    case WaitKind::Seconds:
      return !endOfFrame && frame > w.frame && clock_.Time() >= w.due;
    case WaitKind::SecondsUnscaled:
      return !endOfFrame && frame > w.frame && clock_.UnscaledTime() >= w.due;
    case WaitKind::Until:
      if (endOfFrame || frame <= w.frame) return false;
      return w.negate ? !w.predicate() : w.predicate();
    case WaitKind::EndOfFrame:
      // Begun between frames (w.frame not running yet): the next frame's end.
      return endOfFrame && (frame > w.frame || clock_.InFrame());
    case WaitKind::Child:
      // Child waits are settled in StepRoutine, which steps the child itself.
      return false;
  }
  return false;
}

// Advances a routine chain by at most one wait. Returns true when it finished.
bool Scheduler::StepRoutine(Routine::Handle h, bool endOfFrame) {
  // Recurses to the innermost routine, the one that is really waiting. When a child finishes, its
  // parent resumes in the same step, so returning from a child costs no extra frame.
  auto& p = h.promise();
  if (p.wait.kind == WaitKind::Child) {
    if (!p.child) return false;
    if (!StepRoutine(p.child, endOfFrame)) return false;
    // Copied out first, because the error lives in the child's frame, which the next line
    // destroys. The parent gets it before it resumes.
    std::exception_ptr err = p.child.promise().error;
    p.child.destroy();
    p.child = {};
    if (err) p.error = err;
  } else if (!WaitOver(p.wait, endOfFrame)) {
    return false;
  }
  // Cleared before resuming, so the body can set its next wait without inheriting an old due time
  // or predicate.
  p.wait = WaitState{};
  h.resume();
  if (h.done()) return true;
  StampWaits(h, clock_);
  return false;
}

void Scheduler::RunPass(bool endOfFrame) {
  ++passDepth_;
  const std::int64_t frame = clock_.FrameCount();
  // Entries added during the pass lie beyond this count and wait for a later pass. Nothing is
  // removed while passDepth_ is above 0, so the indices stay valid.
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Entry* e = entries_[i].get();
    if (e->dead) continue;
    if (e->OwnerGone()) {
      e->dead = true;
      continue;
    }
    // Routines are exempt: WaitOver compares frames for them, and an EndOfFrame wait may end in
    // the very frame the routine started.
    if (e->createdFrame >= frame && e->kind != Entry::Kind::Routine) continue;
    if (endOfFrame && e->kind != Entry::Kind::Routine) continue;
    std::function<void()> call;
    // A repeating call runs in place: entries are freed only after the
    // outermost pass, so it outlives its own call even when aborted there,
    // and copying it every frame would cost more than the call.
    std::function<void()>* repeat = nullptr;
    switch (e->kind) {
      case Entry::Kind::Once:
        if (Now(e->mode) < e->due) continue;
        // Marked dead before the call, so within it the handle is already inactive and Abort
        // returns false.
        e->dead = true;
        call = std::move(e->fn);
        break;
      case Entry::Kind::NextFrame:
        e->dead = true;
        call = std::move(e->fn);
        break;
      case Entry::Kind::Repeat: {
        const double now = Now(e->mode);
        if (now < e->due) continue;
        // With interval 0.5 and due 1.0, a run at 1.2 sets 1.5 and keeps the rhythm. A run at 2.0
        // would also give 1.5, already past, so the next is 2.5.
        e->due += e->interval;
        if (e->due <= now) e->due = now + e->interval;
        repeat = &e->fn;
        break;
      }
      case Entry::Kind::RepeatFrames:
        // The delay gates only the first run; after that, frames are counted from the last run.
        // With frames = 3 and a first run in frame 10, the next is in frame 13.
        if (!e->firstRunDone) {
          if (Now(e->mode) < e->due) continue;
          e->firstRunDone = true;
        } else if (frame - e->lastFrame < e->frames) {
          continue;
        }
        e->lastFrame = frame;
        repeat = &e->fn;
        break;
      case Entry::Kind::Routine: {
        e->running = true;
        bool finished = false;
        Routine::Handle h = e->routine;
        finished = StepRoutine(h, endOfFrame);
        // The entry may have moved if the routine scheduled more work.
        e = entries_[i].get();
        e->running = false;
        if (finished) {
          if (h.promise().error) LogRoutineError(h.promise().error);
          e->dead = true;
        }
        continue;
      }
    }
    std::function<void()>* target = repeat ? repeat : &call;
    // An empty function is skipped. An exception is logged here so that it cannot stop the rest of
    // the pass, and a repeating call stays scheduled after it.
    if (*target) {
      try {
        (*target)();
      } catch (const std::exception& ex) {
        Log::Error(std::string("Scheduled call failed: ") + ex.what());
      } catch (...) {
        Log::Error("Scheduled call failed with an unknown error");
      }
    }
  }
  --passDepth_;
  if (passDepth_ == 0) Compact();
}

void Scheduler::Tick() { RunPass(false); }
void Scheduler::TickEndOfFrame() { RunPass(true); }

void Scheduler::Compact() {
  // Most passes end nothing: leave the list (and the partition's buffer) alone.
  if (std::none_of(entries_.begin(), entries_.end(),
                   [](const std::unique_ptr<Entry>& e) { return e->dead && !e->running; }))
    return;
  // Moving out first: destroying a routine frame may run destructors that
  // abort other entries.
  std::vector<std::unique_ptr<Entry>> dead;
  // Stable, so the survivors keep the id order that Find and the run order need.
  auto it = std::stable_partition(entries_.begin(), entries_.end(),
                                  [](const std::unique_ptr<Entry>& e) { return !e->dead || e->running; });
  for (auto d = it; d != entries_.end(); ++d) dead.push_back(std::move(*d));
  entries_.erase(it, entries_.end());
  // Holds off a nested Compact: an Abort from a destructor below only marks its entry, which a
  // later Compact frees.
  ++passDepth_;
  dead.clear();
  --passDepth_;
}

}  // namespace Mirvel::Engine
