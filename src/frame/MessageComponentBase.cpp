/*
 * Turns the type name configured in a scene into a message object: the name is matched against the
 * list from MessageTypes, and the matching entry lets the bus find or create the object. Calling
 * UseFirstTypeIfNameEmpty beforehand keeps an empty name from ending in an error.
 */
#include "frame/MessageComponentBase.h"

#include "engine/Log.h"
#include "frame/Messages.h"
#include "frame/MessageTypes.h"

namespace Mirvel::MessageBus {

// _messageObj is left out and stays null, so the copy does not start with the original's resolved
// pointer.
MessageComponentBase::MessageComponentBase(const MessageComponentBase& other)
    : Component(other), messageName(other.messageName), cachedMessageNames(other.cachedMessageNames) {}

std::vector<std::string>& MessageComponentBase::GetMessageTypeNames() {
  cachedMessageNames.clear();
  for (const MessageType& type : MessageTypes::GetMessageTypes()) cachedMessageNames.push_back(type.FullName());
  return cachedMessageNames;
}

// The match is returned by value because the list lives only as long as the loop.
std::optional<MessageType> MessageComponentBase::GetMessageTypeForName(std::string_view name) {
  for (const MessageType& type : MessageTypes::GetMessageTypes())
    if (type.FullName() == name) return type;
  return std::nullopt;
}

Message* MessageComponentBase::GetMessageObj() {
  if (messageName.empty()) {
    Engine::Log::Error("Empty messageName, can't get Message type!");
    return nullptr;
  }
  const std::optional<MessageType> type = GetMessageTypeForName(messageName);
  if (!type) {
    Engine::Log::Error("No Message type named " + messageName);
    return nullptr;
  }
  // The component's own world, not whichever world happens to be current.
  auto* message = dynamic_cast<Message*>(&Messages::Of(GetWorld()).Get(*type));
  if (!message) Engine::Log::Error("Message type " + messageName + " carries arguments, can't use it as Message");
  return message;
}

void MessageComponentBase::UseFirstTypeIfNameEmpty() {
  if (messageName.empty()) messageName = MessageTypes::GetMessageTypes().front().FullName();
}

}  // namespace Mirvel::MessageBus
