// ILocationStatus: the least of the location subsystem that the status
// checks need: whether the location manager has GPS initialised, and whether
// the map's location service was denied the location permission or is
// running. The location subsystem implements it and registers a weak handle
// per world; without one, GPS counts as not initialised (the checks that
// wait for it keep waiting). Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

class ILocationStatus {
 public:
  virtual ~ILocationStatus() = default;
  virtual bool IsGPSInitialized() const = 0;
  virtual bool IsLocationPermissionDenied() const = 0;
  virtual bool IsLocationServiceRunning() const = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<ILocationStatus> service);
  static ILocationStatus* Registered();
};

}  // namespace Mirvel::General
