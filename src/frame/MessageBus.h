// MessageBus: the registry of message objects: one object per message type,
// created on its first request and kept until the bus goes away. Code reaches
// it through the Messages facade; each World owns one bus (two worlds are two
// devices), and a process-wide bus serves code that runs outside any world.
//
// Get<T>() is one hash lookup. The hash walks (AddListenerToHash,
// GetMessageByHash) go through the registered messages in registration order;
// only types already requested through Get or Bind are found by hash.
//
// Thread rules: main thread only, nothing is locked.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "frame/IMessage.h"
#include "frame/Message.h"
#include "frame/MessageType.h"

namespace Mirvel::MessageBus {

class MessageBus {
 public:
  MessageBus();
  ~MessageBus();
  MessageBus(const MessageBus&) = delete;
  MessageBus& operator=(const MessageBus&) = delete;

  // The single object of T, created on the first request.
  template <class T>
  T& Get();
  // The same for a type chosen at run time.
  IMessage& Get(const MessageType& type);

  // Subscribes (removes) a handler to the payload-less message whose Hash()
  // is exactly `messageHash`. A hash that names no registered message, or a
  // message with a payload, is ignored without a log line.
  void AddListenerToHash(std::string_view messageHash, MessageHandler<> handler);
  void RemoveListenerFromHash(std::string_view messageHash, MessageHandler<> handler);

  // Creates and registers the object of `type`. A type already registered is
  // left as it is: logs "Message already registered for type <name>" and
  // returns the registered object.
  IMessage& Bind(const MessageType& type);
  template <class T>
  IMessage& Bind() {
    return Bind(MessageType::Of<T>());
  }
  // The first registered message whose Hash() equals `hash`, or null.
  IMessage* GetMessageByHash(std::string_view hash) const;

  std::size_t RegisteredCount() const { return _registered.size(); }

 private:
  std::unordered_map<std::type_index, IMessage*> _messages;
  // Owns the objects, in registration order (the order of the hash walk).
  std::vector<std::unique_ptr<IMessage>> _registered;
};

template <class T>
T& MessageBus::Get() {
  static_assert(std::is_base_of_v<IMessage, T>, "Get takes a message type");
  const auto it = _messages.find(std::type_index(typeid(T)));
  IMessage& message = it != _messages.end() ? *it->second : Bind(MessageType::Of<T>());
  // Registered under typeid(T) by T's own factory, so it is a T.
  return static_cast<T&>(message);
}

}  // namespace Mirvel::MessageBus
