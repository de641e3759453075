/*
 * Picks the directions service of a world: an installed one wins, otherwise a default is built on
 * first request and kept until one of its settings changes.
 */
#include "platform/map/DirectionsServices.h"

#include "engine/World.h"
#include "platform/map/GraphDirectionsService.h"
#include "platform/map/RouteApiDirectionsService.h"

namespace Mirvel::Platform::Map {

DirectionsServices& DirectionsServices::Of(Engine::World& world) {
  DirectionsServices& services = world.Service<DirectionsServices>();
  // Service() needs the world to build a default; without it the result is null unless a service
  // is installed.
  services.world_ = &world;
  return services;
}

std::shared_ptr<IDirectionsService> DirectionsServices::Service() {
  if (installed_) return installed_;
  if (!default_ && world_) {
    if (!routeServer_.empty())
      default_ = std::make_shared<RouteApiDirectionsService>(*world_, routeServer_);
    else
      default_ = std::make_shared<GraphDirectionsService>(*world_, graphFile_);
  }
  return default_;
}

void DirectionsServices::Set(std::shared_ptr<IDirectionsService> service) { installed_ = std::move(service); }

void DirectionsServices::SetWalkwayGraphFile(std::filesystem::path file) {
  graphFile_ = std::move(file);
  // The next Service() call builds a default with this file; holders of the old pointer keep the
  // old service.
  default_.reset();
}

void DirectionsServices::UseRouteServer(std::string baseUrl) {
  routeServer_ = std::move(baseUrl);
  default_.reset();
}

}  // namespace Mirvel::Platform::Map
