/*
 * Keeps one decoder slot per world in the world's services; callers share ownership, so a replaced
 * decoder lives until they release it.
 */
#include "engine/IVideoSource.h"

#include "engine/World.h"

namespace Mirvel::Engine {

namespace {
struct VideoSourceSlot {
  std::shared_ptr<IVideoSource> source;
};
}  // namespace

void SetVideoSource(World& world, std::shared_ptr<IVideoSource> source) {
  world.Service<VideoSourceSlot>().source = std::move(source);
}

std::shared_ptr<IVideoSource> GetVideoSource(World& world) { return world.Service<VideoSourceSlot>().source; }

}  // namespace Mirvel::Engine
