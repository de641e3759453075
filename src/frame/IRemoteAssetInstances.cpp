/*
 * Keeps one shared catalog per world in a service slot; replacing it drops only the world's share,
 * so a pointer a caller still holds stays valid.
 */
#include "frame/IRemoteAssetInstances.h"

#include "engine/World.h"

namespace Mirvel::Helpers {

namespace {
struct RegisteredCatalog {
  std::shared_ptr<IRemoteAssetInstances> catalog;
};
}  // namespace

void IRemoteAssetInstances::Register(Engine::World& world, std::shared_ptr<IRemoteAssetInstances> catalog) {
  world.Service<RegisteredCatalog>().catalog = std::move(catalog);
}

std::shared_ptr<IRemoteAssetInstances> IRemoteAssetInstances::Registered(Engine::World& world) {
  return world.Service<RegisteredCatalog>().catalog;
}

}  // namespace Mirvel::Helpers
