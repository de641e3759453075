// MessageButtons: a button whose press sends a bus message through a
// MessageSender on its own node, the way a scene wires such a control
// without code (the sender carries the message's full name, so the census
// and content tools see which message the control sends).
// Thread rules: main thread only.
#pragma once

#include <string>

#include "frame/MessageType.h"

namespace Mirvel::Engine {
class Button;
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

// A new active UI node `name` under `parent` with a button and a sender of
// `type`; a press sends the message once.
Engine::Button* AddMessageButton(Engine::World& world, Engine::Node& parent, const std::string& name,
                                 const MessageBus::MessageType& type);

}  // namespace Mirvel::App
