#include "frame/Messages.h"

#include "engine/World.h"

namespace Mirvel::MessageBus {

namespace {
MessageBus& ProcessBus() {
  // Never destroyed: code running during static destruction may still send.
  static MessageBus* const bus = new MessageBus();
  return *bus;
}
}  // namespace

MessageBus& Messages::Bus() {
  Engine::World* world = Engine::World::Current();
  return world ? Of(*world) : ProcessBus();
}

MessageBus& Messages::Of(Engine::World& world) { return world.Service<MessageBus>(); }

}  // namespace Mirvel::MessageBus
