// IMessage: what every message object of the bus is, seen without its payload.
// Hash() is the message's full type name ("Mirvel.MessageBus.CloseARMsg"); it
// lets scene configuration and code that knows only a name reach a message.
//
// Message objects are owned by their MessageBus and live as long as it does.
// They are neither copied nor moved: there is one object per type per bus.
//
// Thread rules: main thread only.
#pragma once

#include <string>

namespace Mirvel::MessageBus {

class IMessage {
 public:
  IMessage() = default;
  IMessage(const IMessage&) = delete;
  IMessage& operator=(const IMessage&) = delete;
  virtual ~IMessage() = default;

  // The full type name, namespace included, dot separated. Stable for the
  // object's lifetime; the reference stays valid as long as the object.
  virtual const std::string& Hash() const = 0;
};

}  // namespace Mirvel::MessageBus
