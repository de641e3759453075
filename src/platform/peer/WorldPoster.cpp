#include "platform/peer/WorldPoster.h"

#include "engine/World.h"

namespace Mirvel::Platform::Peer::internal {

namespace {
// A world service: the world's poster, switched off when the world goes.
struct WorldPosterService {
  std::shared_ptr<WorldPoster> poster = std::make_shared<WorldPoster>();
  ~WorldPosterService() {
    std::lock_guard lock(poster->mutex);
    poster->world = nullptr;
  }
};
}  // namespace

void WorldPoster::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex);
  if (world) world->MainQueue().Post(std::move(fn));
}

std::shared_ptr<WorldPoster> WorldPoster::Of(Engine::World& world) {
  auto poster = world.Service<WorldPosterService>().poster;
  std::lock_guard lock(poster->mutex);
  poster->world = &world;
  return poster;
}

}  // namespace Mirvel::Platform::Peer::internal
