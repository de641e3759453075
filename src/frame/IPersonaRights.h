// IPersonaRights: the least of the personas (tour data) that the status
// checks need: whether the current persona has the map right. The tour-data
// subsystem implements it and registers a weak handle per world; without
// one, no persona has the right. Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

class IPersonaRights {
 public:
  virtual ~IPersonaRights() = default;
  virtual bool CurrentPersonaHasMapRight() const = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IPersonaRights> service);
  static IPersonaRights* Registered();
};

}  // namespace Mirvel::General
