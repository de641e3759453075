// MessageHandler<Args...>: one handler of a message: a target and what to call
// on it. Two handlers are equal when they name the same target and the same
// method (or function), so a subscriber removes its handler by building an
// equal one again: message.RemoveListener(MessageHandler<>::Bind<&X::OnClose>(this)).
//
// A plain value of three pointers: copying and calling it never allocates. It
// neither owns nor keeps alive its target: remove it before the target goes.
// Thread rules: none of its own; it runs on the sender's thread.
#pragma once

#include <functional>
#include <type_traits>

namespace Mirvel::MessageBus {

template <class... Args>
class MessageHandler {
 public:
  // A member function of `target`, which must not be null and must outlive
  // the subscription. Const targets take const member functions.
  template <auto Method, class C>
  static MessageHandler Bind(C* target) {
    static_assert(std::is_member_function_pointer_v<decltype(Method)>, "Bind takes a member function");
    static_assert(std::is_invocable_v<decltype(Method), C*, Args...>, "the method does not take the message's arguments");
    return MessageHandler(const_cast<void*>(static_cast<const void*>(target)), &CallMethod<Method, C>, nullptr);
  }

  // A free (or static member) function; equal handlers name the same function.
  static MessageHandler Function(void (*function)(Args...)) {
    return MessageHandler(nullptr, &CallFunction, reinterpret_cast<void (*)()>(function));
  }

  // A callable object (such as a lambda) that the caller keeps alive for as
  // long as it is subscribed; equal handlers name the same object.
  template <class F>
  static MessageHandler Callable(F& callable) {
    static_assert(std::is_invocable_v<F&, Args...>, "the callable does not take the message's arguments");
    return MessageHandler(const_cast<void*>(static_cast<const void*>(&callable)), &CallCallable<F>, nullptr);
  }
  // A temporary would be gone before the first send.
  template <class F>
  static MessageHandler Callable(const F&&) = delete;

  void operator()(Args... args) const { thunk_(*this, args...); }

  friend bool operator==(const MessageHandler& a, const MessageHandler& b) {
    return a.target_ == b.target_ && a.thunk_ == b.thunk_ && a.function_ == b.function_;
  }

 private:
  using Thunk = void (*)(const MessageHandler&, Args...);

  MessageHandler(void* target, Thunk thunk, void (*function)()) : target_(target), thunk_(thunk), function_(function) {}

  // One thunk per (class, method): its address is what tells methods apart.
  template <auto Method, class C>
  static void CallMethod(const MessageHandler& self, Args... args) {
    std::invoke(Method, static_cast<C*>(self.target_), std::forward<Args>(args)...);
  }
  static void CallFunction(const MessageHandler& self, Args... args) {
    reinterpret_cast<void (*)(Args...)>(self.function_)(std::forward<Args>(args)...);
  }
  template <class F>
  static void CallCallable(const MessageHandler& self, Args... args) {
    std::invoke(*static_cast<F*>(self.target_), std::forward<Args>(args)...);
  }

  void* target_;
  Thunk thunk_;
  void (*function_)();
};

}  // namespace Mirvel::MessageBus
