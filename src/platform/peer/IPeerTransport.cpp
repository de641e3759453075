/*
 * Keeps one transport per world in a world service; Register overwrites it, and Of falls back to a
 * single null transport shared by all worlds.
 */
#include "platform/peer/IPeerTransport.h"

#include "engine/World.h"
#include "platform/peer/NullPeerTransport.h"

namespace Mirvel::Platform::Peer {

namespace {
struct RegisteredTransport {
  std::shared_ptr<IPeerTransport> transport;
};
}  // namespace

void IPeerTransport::Register(Engine::World& world, std::shared_ptr<IPeerTransport> transport) {
  world.Service<RegisteredTransport>().transport = std::move(transport);
}

std::shared_ptr<IPeerTransport> IPeerTransport::Of(Engine::World& world) {
  // Empty before the first Register and again after Register with nullptr.
  if (auto registered = world.Service<RegisteredTransport>().transport) return registered;
  static const std::shared_ptr<IPeerTransport> none = std::make_shared<NullPeerTransport>();
  return none;
}

}  // namespace Mirvel::Platform::Peer
