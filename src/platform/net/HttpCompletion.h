// HttpCompletion: the callback that receives an exchange's HttpResponse. It
// runs at most once: calling it uses it up and leaves it empty, and what it
// holds is moved out before the call, because the call may destroy the
// object that holds the completion.
//
// Move-only, so a copy can never be called a second time. Accepts move-only
// callables too.
// Thread rules: none of its own; clients call it on the main thread.
#pragma once

#include <concepts>
#include <memory>
#include <utility>

#include "platform/net/HttpResponse.h"

namespace Mirvel::Platform::Net {

class HttpCompletion {
 public:
  HttpCompletion() = default;
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, HttpCompletion> && std::invocable<F&, HttpResponse>)
  HttpCompletion(F f) : holder_(std::make_unique<Holder<F>>(std::move(f))) {}  // NOLINT: implicit by design

  HttpCompletion(HttpCompletion&&) noexcept = default;
  HttpCompletion& operator=(HttpCompletion&&) noexcept = default;
  HttpCompletion(const HttpCompletion&) = delete;
  HttpCompletion& operator=(const HttpCompletion&) = delete;

  explicit operator bool() const { return holder_ != nullptr; }

  // Calls the callback once; later calls, and calls on an empty one, do nothing.
  void operator()(HttpResponse response) {
    std::unique_ptr<HolderBase> h = std::move(holder_);
    if (h) h->Call(std::move(response));
  }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual void Call(HttpResponse response) = 0;
  };
  template <class F>
  struct Holder final : HolderBase {
    explicit Holder(F f) : fn(std::move(f)) {}
    void Call(HttpResponse response) override { fn(std::move(response)); }
    F fn;
  };
  std::unique_ptr<HolderBase> holder_;
};

static_assert(!std::is_copy_constructible_v<HttpCompletion>, "a completion must not be copied and called twice");

}  // namespace Mirvel::Platform::Net
