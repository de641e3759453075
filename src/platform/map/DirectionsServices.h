// DirectionsServices: which walking-directions service a world (one device)
// uses. By default our embedded GraphDirectionsService over the walkway
// graph file set with SetWalkwayGraphFile (without one every route is the
// straight line); UseRouteServer switches to a routing server's route API
// (RouteApiDirectionsService); tests install fakes with Set.
//
// One per world (a world service), destroyed with the world. The app's scene
// builder sets the graph file; DirectionsController takes Service() when it
// is created. Callers hold the shared pointer only while they live.
// Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/map/Directions.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Map {

class DirectionsServices {
 public:
  static DirectionsServices& Of(Engine::World& world);

  // The installed service, else the default (made now if needed).
  std::shared_ptr<IDirectionsService> Service();
  // Installs a service; nullptr goes back to the default.
  void Set(std::shared_ptr<IDirectionsService> service);
  // The default routes on this GeoJSON file (read with the first query).
  void SetWalkwayGraphFile(std::filesystem::path file);
  const std::filesystem::path& WalkwayGraphFile() const { return graphFile_; }
  // The default asks this routing server instead; empty goes back to the graph.
  void UseRouteServer(std::string baseUrl);

 private:
  Engine::World* world_ = nullptr;
  std::shared_ptr<IDirectionsService> installed_;
  std::shared_ptr<IDirectionsService> default_;
  std::filesystem::path graphFile_;
  std::string routeServer_;
};

}  // namespace Mirvel::Platform::Map
