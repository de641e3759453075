// ICurrentStation: the current station as the station preview reads it, and
// its change event. Implemented by tour progress (ContentManager).
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Event.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::General {

class ICurrentStation {
 public:
  virtual ~ICurrentStation() = default;
  virtual std::shared_ptr<Data::StationRecord> CurrentStation() const = 0;
  virtual Engine::Event<>& OnCurrentStationChanged() = 0;
};

}  // namespace Mirvel::General
