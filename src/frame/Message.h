// The message classes: Message (no payload; an alias of MessageOf<>, since a
// class template name cannot also name a plain class) and MessageOf<Args...>
// (values passed to every handler). Every message type derives from one of
// them and has one object per bus, reached through Messages::Get<T>().
//
// Send calls the handlers at once, in subscription order; nothing is queued.
// A handler added or removed during a send counts from the next send; an
// exception from a handler ends the send and reaches the sender.
// Owned by the bus. Thread rules: main thread only, nothing is locked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/BaseMessage.h"
#include "frame/MessageHandler.h"

namespace Mirvel::MessageBus {

// The system uses payloads of one to three values; any count works.
template <class... Args>
class MessageOf : public BaseMessage {
 public:
  using Handler = MessageHandler<Args...>;

  // Appends the handler; a handler added twice runs twice per send.
  void AddListener(Handler handler);
  // Removes the last occurrence of an equal handler; absent: nothing changes.
  void RemoveListener(Handler handler);
  void RemoveAllListeners() { _callback.reset(); }
  // Calls every handler subscribed before this call. Allocates nothing.
  void Send(Args... args) const;

  std::size_t ListenerCount() const { return _callback ? _callback->size() : 0; }

 private:
  using List = std::vector<Handler>;
  // Replaced, never changed in place, so a send in progress keeps iterating
  // the list it started with. Null when there are no handlers.
  std::shared_ptr<const List> _callback;
};

using Message = MessageOf<>;

template <class... Args>
void MessageOf<Args...>::AddListener(Handler handler) {
  auto next = std::make_shared<List>();
  next->reserve(ListenerCount() + 1);
  if (_callback) next->assign(_callback->begin(), _callback->end());
  next->push_back(handler);
  _callback = std::move(next);
}

template <class... Args>
void MessageOf<Args...>::RemoveListener(Handler handler) {
  if (!_callback) return;
  auto last = std::find(_callback->rbegin(), _callback->rend(), handler);
  if (last == _callback->rend()) return;
  if (_callback->size() == 1) {
    _callback.reset();
    return;
  }
  const auto at = std::next(last).base();
  auto next = std::make_shared<List>();
  next->reserve(_callback->size() - 1);
  next->insert(next->end(), _callback->begin(), at);
  next->insert(next->end(), std::next(at), _callback->end());
  _callback = std::move(next);
}

template <class... Args>
void MessageOf<Args...>::Send(Args... args) const {
  // The copy keeps this list alive even if a handler replaces _callback.
  const std::shared_ptr<const List> list = _callback;
  if (!list) return;
  for (const Handler& handler : *list) handler(args...);
}

extern template class MessageOf<>;
extern template class MessageOf<std::int32_t>;

}  // namespace Mirvel::MessageBus
