// Weak handles for objects that can be destroyed while others still refer to
// them (nodes, components, tweens' targets, requesters of async work).
//
// An object owns a WeakAnchor and hands out WeakPtr<T>s from it. When the
// object is destroyed it invalidates the anchor first, so every handle reads
// as none from then on. A handle never keeps its object alive.
//
// Thread rules: handles may be copied and tested on any thread, but the object
// they point to is only used on the main thread, so dereference there only.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace Mirvel::Engine {

struct WeakFlag {
  std::atomic<bool> alive{true};
};

class WeakAnchor {
 public:
  WeakAnchor() : flag_(std::make_shared<WeakFlag>()) {}
  // A copied object is a new object: it gets a fresh anchor, never the
  // original's handles.
  WeakAnchor(const WeakAnchor&) : flag_(std::make_shared<WeakFlag>()) {}
  WeakAnchor& operator=(const WeakAnchor&) { return *this; }
  ~WeakAnchor() { Invalidate(); }

  void Invalidate() { flag_->alive.store(false, std::memory_order_release); }
  bool IsValid() const { return flag_->alive.load(std::memory_order_acquire); }
  const std::shared_ptr<WeakFlag>& Flag() const { return flag_; }

 private:
  std::shared_ptr<WeakFlag> flag_;
};

template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}
  WeakPtr(T* ptr, std::shared_ptr<WeakFlag> flag) : ptr_(ptr), flag_(std::move(flag)) {
    if (!ptr_) flag_.reset();
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  WeakPtr(const WeakPtr<U>& other) : ptr_(other.ptr_), flag_(other.flag_) {}

  // The object, or nullptr once it has been destroyed.
  T* Get() const {
    return (flag_ && flag_->alive.load(std::memory_order_acquire)) ? ptr_ : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    ptr_ = nullptr;
    flag_.reset();
  }

  // Two handles are equal when they refer to the same live object, or are both none.
  friend bool operator==(const WeakPtr& a, const WeakPtr& b) { return a.Get() == b.Get(); }
  friend bool operator==(const WeakPtr& a, std::nullptr_t) { return a.Get() == nullptr; }

  // Casts like dynamic_cast; none when the object is gone or of another type.
  template <class U>
  WeakPtr<U> DynamicCast() const {
    U* p = dynamic_cast<U*>(Get());
    return p ? WeakPtr<U>(p, flag_) : WeakPtr<U>();
  }

  const std::shared_ptr<WeakFlag>& Flag() const { return flag_; }

 private:
  template <class U>
  friend class WeakPtr;
  T* ptr_ = nullptr;
  std::shared_ptr<WeakFlag> flag_;
};

// Anything that carries a `WeakAnchor anchor_` reachable through Anchor().
template <class T>
WeakPtr<T> MakeWeak(T* object) {
  if (!object) return {};
  return WeakPtr<T>(object, object->Anchor().Flag());
}

}  // namespace Mirvel::Engine
