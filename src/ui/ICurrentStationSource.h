// ICurrentStationSource: what the UI needs of tour progress (a later
// subsystem implements it): the current station's record, to tell whether
// AR runs at a cloud-anchor station. The implementation registers a weak
// handle per world; without one there is no current station.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::UI {

class ICurrentStationSource {
 public:
  virtual ~ICurrentStationSource() = default;
  // The current station; null when none is current.
  virtual std::shared_ptr<Data::StationRecord> CurrentStation() const = 0;

  // Replaces the world's registration; an empty handle clears it.
  static void Register(Engine::World& world, Engine::WeakPtr<ICurrentStationSource> source);
  // The world's source, for this call only; nullptr when none.
  static ICurrentStationSource* Registered(Engine::World& world);
};

}  // namespace Mirvel::UI
