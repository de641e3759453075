/*
 * Keeps two views of the same objects: _registered owns them and fixes the order of hash walks,
 * while _messages maps a C++ type to a plain pointer for lookup. Bind fills both. The plain
 * pointers stay valid because entries are not removed and a growing vector moves its unique_ptrs,
 * not the messages.
 */
#include "frame/MessageBus.h"

#include <string>

#include "engine/Log.h"

namespace Mirvel::MessageBus {

MessageBus::MessageBus() = default;
MessageBus::~MessageBus() = default;

IMessage& MessageBus::Get(const MessageType& type) {
  const auto it = _messages.find(type.type);
  return it != _messages.end() ? *it->second : Bind(type);
}

IMessage& MessageBus::Bind(const MessageType& type) {
  if (const auto it = _messages.find(type.type); it != _messages.end()) {
    Engine::Log::Error("Message already registered for type " + type.FullName());
    return *it->second;
  }
  std::unique_ptr<IMessage> created = type.create();
  IMessage& message = *created;
  _registered.push_back(std::move(created));
  _messages.emplace(type.type, &message);
  return message;
}

IMessage* MessageBus::GetMessageByHash(std::string_view hash) const {
  for (const auto& message : _registered)
    if (message->Hash() == hash) return message.get();
  return nullptr;
}

void MessageBus::AddListenerToHash(std::string_view messageHash, MessageHandler<> handler) {
  // dynamic_cast of a null pointer gives null, so one test covers both an unknown hash and a
  // payload-carrying message.
  if (auto* message = dynamic_cast<Message*>(GetMessageByHash(messageHash))) message->AddListener(handler);
}

void MessageBus::RemoveListenerFromHash(std::string_view messageHash, MessageHandler<> handler) {
  if (auto* message = dynamic_cast<Message*>(GetMessageByHash(messageHash))) message->RemoveListener(handler);
}

}  // namespace Mirvel::MessageBus
