// MessageComponentBase: what the two scene components that wire messages
// without code share: the chosen message's full type name (`messageName`, one
// of MessageTypes' names) and its resolution to the payload-less message
// object of this component's world.
//
// Lifetime: a component of a node. The resolved message belongs to the
// world's bus, which outlives the world's components.
//
// Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "frame/Message.h"
#include "frame/MessageType.h"

namespace Mirvel::MessageBus {

class MessageComponentBase : public Engine::Component {
 public:
  MessageComponentBase() = default;
  // A copy carries the configuration; it resolves its message anew.
  MessageComponentBase(const MessageComponentBase& other);

  // Refills cachedMessageNames with the full names of MessageTypes, in list
  // order, and returns that same list (the editor's drop-down).
  std::vector<std::string>& GetMessageTypeNames();

  // The message named by messageName, from this component's world. Null, with
  // an error logged, when the name is empty, names no listed type or names a
  // type that carries a payload.
  Message* GetMessageObj();
  // The first listed type whose full name equals `name` exactly.
  static std::optional<MessageType> GetMessageTypeForName(std::string_view name);

  // Full type name of the chosen message; empty selects the first listed type
  // when the component starts listening or starts.
  std::string messageName;
  std::vector<std::string> cachedMessageNames;

 protected:
  void UseFirstTypeIfNameEmpty();

  Message* _messageObj = nullptr;
};

}  // namespace Mirvel::MessageBus
