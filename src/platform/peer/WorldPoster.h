// WorldPoster: posts work to one world's main-thread queue for as long as
// that world exists; afterwards posts are dropped. The peer transports hand
// their events to a session's owner through it.
// Thread rules: Post from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Peer::internal {

struct WorldPoster {
  std::mutex mutex;
  Engine::World* world = nullptr;

  void Post(std::function<void()> fn);
  // The world's poster, switched off when the world goes.
  static std::shared_ptr<WorldPoster> Of(Engine::World& world);
};

}  // namespace Mirvel::Platform::Peer::internal
