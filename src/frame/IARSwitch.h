// IARSwitch: the least of the AR calibration manager that the app frame
// needs: whether AR is on, and an event raised with the new value each time
// AR is switched on or off. The AR subsystem implements it and registers a
// weak handle per world; without one, AR counts as off.
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

class IARSwitch {
 public:
  virtual ~IARSwitch() = default;
  virtual bool IsAREnabled() const = 0;
  // Raised with true when AR was switched on, false when off.
  virtual Engine::Event<bool>& OnARChanged() = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IARSwitch> service);
  static IARSwitch* Registered();
};

}  // namespace Mirvel::General
