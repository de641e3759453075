// Routine: a frame-stepped C++20 coroutine run by the world's scheduler.
//
//   Routine FadeIn(WeakPtr<Node> node) {
//     co_await Wait::Seconds(0.5);
//     co_await Wait::Until([node] { return !node || node->ActiveSelf(); });
//     co_await Wait::NextFrame();
//     co_await OtherRoutine();   // runs the child to its end first
//   }
//
// A routine runs at once when started, up to its first wait. A wait is never
// over in the frame it began: NextFrame, Seconds and Until resume in a later
// frame's scheduler pass, EndOfFrame at the end of the current frame (of the
// next one when started between frames). An exception thrown inside a routine
// ends it and is logged; it never reaches the scheduler's caller.
//
// Take parameters by value: a coroutine keeps its parameters, but not what a
// lambda's captures or a reference parameter point to. Prefer member functions
// with `this` (owned by the component) or free functions taking weak handles.
//
// Thread rules: main thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace Mirvel::Engine {

class Routine;

namespace Wait {
// Constructors rather than aggregates, so `Wait::Seconds(0.5)` reads the same
// on every compiler.
struct NextFrame {};
struct Seconds {
  explicit Seconds(double s, bool unscaled = false) : seconds(s), realtime(unscaled) {}
  double seconds;
  bool realtime = false;  // unscaled time when set
};
struct SecondsRealtime {
  explicit SecondsRealtime(double s) : seconds(s) {}
  double seconds;
};
struct Until {
  explicit Until(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
};
struct While {
  explicit While(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
};
struct EndOfFrame {};
}  // namespace Wait

namespace internal {
enum class WaitKind { None, NextFrame, Seconds, SecondsUnscaled, Until, EndOfFrame, Child };
struct WaitState {
  WaitKind kind = WaitKind::None;
  // Set by the awaiter; the scheduler then stamps frame and due time.
  bool fresh = true;
  double seconds = 0;
  std::int64_t frame = 0;  // frame in which the wait began
  double due = 0;
  bool negate = false;  // Wait::While
  std::function<bool()> predicate;
};
}  // namespace internal

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    internal::WaitState wait;
    Handle child;  // owned; destroyed with this frame
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    ~promise_type() {
      if (child) child.destroy();
    }

    struct WaitAwaiter {
      promise_type* self;
      internal::WaitState state;
      bool await_ready() const noexcept { return false; }
      void await_suspend(Handle) { self->wait = std::move(state); }
      void await_resume() const noexcept {}
    };
    struct ChildAwaiter {
      promise_type* self;
      Handle child;
      bool await_ready();
      void await_suspend(Handle) {}
      void await_resume();
    };

    WaitAwaiter await_transform(Wait::NextFrame);
    WaitAwaiter await_transform(Wait::Seconds s);
    WaitAwaiter await_transform(Wait::SecondsRealtime s);
    WaitAwaiter await_transform(Wait::Until u);
    WaitAwaiter await_transform(Wait::While w);
    WaitAwaiter await_transform(Wait::EndOfFrame);
    ChildAwaiter await_transform(Routine&& child);
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  // Hands the coroutine frame over to the caller (the scheduler).
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

}  // namespace Mirvel::Engine
