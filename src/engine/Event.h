// Event<Args...>: a typed multicast event owned by the object that raises it.
//
// Handlers run synchronously inside Raise, in subscription order, on a
// snapshot of the handler list: a handler added or removed during a raise
// counts from the next raise. Subscribe returns an EventToken; removing by
// token is idempotent and harmless after the event itself is gone.
//
// A subscription may carry a tag, the name its subscriber gives the handler.
// RemoveTagged(tag) drops every handler of that name whoever added it, for a
// listener whose newest instance must be the only one listening (each new
// instance clears its predecessors' handlers before adding its own). Untagged
// subscriptions are never touched by it.
//
// Thread rules: main thread only. Raising allocates nothing; subscribing and
// removing copy the handler list (copy on write).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Mirvel::Engine {

namespace internal {
class EventCoreBase {
 public:
  virtual ~EventCoreBase() = default;
  virtual void RemoveId(std::uint64_t id) = 0;
};
}  // namespace internal

// Names one subscription. Cheap to copy; Remove() clears every copy's effect
// since the subscription is gone for all of them.
class EventToken {
 public:
  EventToken() = default;
  EventToken(std::weak_ptr<internal::EventCoreBase> core, std::uint64_t id)
      : core_(std::move(core)), id_(id) {}

  // Removes the subscription if it is still there. Safe to call twice, and
  // after the event has been destroyed.
  void Remove() {
    if (auto core = core_.lock()) core->RemoveId(id_);
    core_.reset();
    id_ = 0;
  }
  bool IsSet() const { return id_ != 0; }

 private:
  std::weak_ptr<internal::EventCoreBase> core_;
  std::uint64_t id_ = 0;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : core_(std::make_shared<Core>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] EventToken Subscribe(Handler handler) { return Subscribe(std::string(), std::move(handler)); }
  // The same, under a tag; an empty tag is an untagged subscription.
  [[nodiscard]] EventToken Subscribe(std::string tag, Handler handler) {
    auto next = std::make_shared<List>(*core_->list);
    std::uint64_t id = ++core_->nextId;
    next->push_back(Entry{id, std::move(tag), std::move(handler)});
    core_->list = std::move(next);
    return EventToken(core_, id);
  }

  // Removes every subscription under `tag` (their tokens then remove
  // nothing) and returns how many went; an empty tag removes nothing. Like
  // any removal during a raise, it counts from the next raise.
  std::size_t RemoveTagged(std::string_view tag) {
    if (tag.empty()) return 0;
    auto next = std::make_shared<List>();
    next->reserve(core_->list->size());
    for (const Entry& e : *core_->list)
      if (e.tag != tag) next->push_back(e);
    const std::size_t removed = core_->list->size() - next->size();
    if (removed != 0) core_->list = std::move(next);
    return removed;
  }
  std::size_t CountTagged(std::string_view tag) const {
    std::size_t n = 0;
    if (!tag.empty())
      for (const Entry& e : *core_->list) n += e.tag == tag ? 1 : 0;
    return n;
  }

  void Unsubscribe(EventToken& token) { token.Remove(); }

  // Calls every handler subscribed before this call, in order.
  template <class... A>
  void Raise(A&&... args) const {
    std::shared_ptr<const List> snapshot = core_->list;
    for (const Entry& e : *snapshot) e.handler(args...);
  }

  void Clear() { core_->list = std::make_shared<List>(); }
  std::size_t Count() const { return core_->list->size(); }
  bool Empty() const { return core_->list->empty(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::string tag;
    Handler handler;
  };
  using List = std::vector<Entry>;
  struct Core : internal::EventCoreBase {
    std::shared_ptr<const List> list = std::make_shared<List>();
    std::uint64_t nextId = 0;
    void RemoveId(std::uint64_t id) override {
      auto next = std::make_shared<List>();
      next->reserve(list->size());
      for (const Entry& e : *list)
        if (e.id != id) next->push_back(e);
      list = std::move(next);
    }
  };
  std::shared_ptr<Core> core_;
};

}  // namespace Mirvel::Engine
