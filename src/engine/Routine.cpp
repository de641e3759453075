/*
 * Turns what a routine co_awaits into an awaiter. A timed or conditional wait becomes a WaitState,
 * moved into the promise when the routine suspends. A child routine is run at once, and the parent
 * suspends only if the child is still unfinished.
 */
#include "engine/Routine.h"

namespace Mirvel::Engine {

using internal::WaitKind;
using internal::WaitState;
using Promise = Routine::promise_type;

Promise::WaitAwaiter Promise::await_transform(Wait::NextFrame) {
  return WaitAwaiter{this, WaitState{WaitKind::NextFrame}};
}

Promise::WaitAwaiter Promise::await_transform(Wait::Seconds s) {
  WaitState w{s.realtime ? WaitKind::SecondsUnscaled : WaitKind::Seconds};
  w.seconds = s.seconds;
  return WaitAwaiter{this, std::move(w)};
}

Promise::WaitAwaiter Promise::await_transform(Wait::SecondsRealtime s) {
  WaitState w{WaitKind::SecondsUnscaled};
  w.seconds = s.seconds;
  return WaitAwaiter{this, std::move(w)};
}

Promise::WaitAwaiter Promise::await_transform(Wait::Until u) {
  WaitState w{WaitKind::Until};
  w.predicate = std::move(u.predicate);
  return WaitAwaiter{this, std::move(w)};
}

Promise::WaitAwaiter Promise::await_transform(Wait::While u) {
  WaitState w{WaitKind::Until};
  w.predicate = std::move(u.predicate);
  w.negate = true;
  return WaitAwaiter{this, std::move(w)};
}

Promise::WaitAwaiter Promise::await_transform(Wait::EndOfFrame) {
  return WaitAwaiter{this, WaitState{WaitKind::EndOfFrame}};
}

Promise::ChildAwaiter Promise::await_transform(Routine&& child) {
  // Release() keeps the temporary Routine from destroying the frame when it goes away.
  return ChildAwaiter{this, child.Release()};
}

bool Promise::ChildAwaiter::await_ready() {
  if (!child) return true;
  child.resume();
  if (child.done()) {
    // The error lives in the child's promise, so it must be copied out before the frame is
    // destroyed.
    std::exception_ptr err = child.promise().error;
    child.destroy();
    child = {};
    if (err) self->error = err;
    return true;
  }
  // From here the parent's promise owns the child and destroys it with itself.
  self->child = child;
  self->wait = WaitState{WaitKind::Child};
  return false;
}

void Promise::ChildAwaiter::await_resume() {
  // A child's failure ends the parent too, as if the parent had thrown.
  if (self->error) {
    std::exception_ptr err = self->error;
    // Cleared first: if the parent catches the exception, a leftover error would be thrown again
    // after its next child.
    self->error = nullptr;
    std::rethrow_exception(err);
  }
}

}  // namespace Mirvel::Engine
