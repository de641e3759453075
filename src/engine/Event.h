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
// Thread rules: main thread only. Raising allocates nothing. Subscribing and
// removing change the handler list in place (amortised constant time; a
// removal leaves a gap that a later compaction closes) unless a raise is
// walking it: then they change a copy, and the raise keeps its snapshot.
#pragma once

#include <algorithm>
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
    std::uint64_t id = ++core_->nextId;
    core_->Writable().push_back(Entry{id, true, std::move(tag), std::move(handler)});
    return EventToken(core_, id);
  }

  // Removes every subscription under `tag` (their tokens then remove
  // nothing) and returns how many went; an empty tag removes nothing. Like
  // any removal during a raise, it counts from the next raise.
  std::size_t RemoveTagged(std::string_view tag) {
    if (tag.empty() || CountTagged(tag) == 0) return 0;
    auto next = std::make_shared<List>();
    next->reserve(core_->list->size());
    for (const Entry& e : *core_->list)
      if (e.live && e.tag != tag) next->push_back(e);
    const std::size_t removed = Count() - next->size();
    // The old list (and the handlers it held) goes once the new one is in place.
    std::shared_ptr<List> old = std::exchange(core_->list, std::move(next));
    core_->gaps = 0;
    return removed;
  }
  std::size_t CountTagged(std::string_view tag) const {
    std::size_t n = 0;
    if (!tag.empty())
      for (const Entry& e : *core_->list) n += e.live && e.tag == tag ? 1 : 0;
    return n;
  }

  void Unsubscribe(EventToken& token) { token.Remove(); }

  // Calls every handler subscribed before this call, in order.
  template <class... A>
  void Raise(A&&... args) const {
    std::shared_ptr<const List> snapshot = core_->list;
    for (const Entry& e : *snapshot)
      if (e.live) e.handler(args...);
  }

  void Clear() {
    core_->list = std::make_shared<List>();
    core_->gaps = 0;
  }
  std::size_t Count() const { return core_->list->size() - core_->gaps; }
  bool Empty() const { return Count() == 0; }

 private:
  struct Entry {
    std::uint64_t id;  // increasing along the list
    bool live;         // false: a removed entry not yet compacted away
    std::string tag;
    Handler handler;
  };
  using List = std::vector<Entry>;
  struct Core : internal::EventCoreBase {
    std::shared_ptr<List> list = std::make_shared<List>();
    std::uint64_t nextId = 0;
    std::size_t gaps = 0;  // entries of `list` that are not live

    // The list to change: this one, or a copy (without gaps) while a raise
    // holds it.
    List& Writable() {
      if (list.use_count() > 1) {
        auto next = std::make_shared<List>();
        next->reserve(list->size() - gaps + 1);
        for (const Entry& e : *list)
          if (e.live) next->push_back(e);
        list = std::move(next);
        gaps = 0;
      }
      return *list;
    }
    void RemoveId(std::uint64_t id) override {
      const auto it = std::lower_bound(list->begin(), list->end(), id,
                                       [](const Entry& e, std::uint64_t value) { return e.id < value; });
      if (it == list->end() || it->id != id || !it->live) return;
      if (list.use_count() > 1) {
        // A raise walks this list: the change goes to a copy without gaps.
        List& copy = Writable();
        std::erase_if(copy, [id](const Entry& e) { return e.id == id; });
        return;
      }
      // The handler goes last, once the list is whole again: what it held
      // may remove other subscriptions as it is destroyed.
      Handler dropped = std::move(it->handler);
      it->live = false;
      it->tag.clear();
      // Compacting once gaps are half the list keeps removal amortised constant.
      if (++gaps > 16 && gaps * 2 > list->size()) {
        std::erase_if(*list, [](const Entry& e) { return !e.live; });
        gaps = 0;
      }
    }
  };
  std::shared_ptr<Core> core_;
};

}  // namespace Mirvel::Engine
