// DurationLabelManager: a small label on the map that shows a duration in
// whole minutes ("3 min") at a fixed geographic position, placed every frame
// after the map's own update at the map's world position there (terrain
// height included). The directions put one at the current station with the
// walking time of the route.
// A component; the scene builder sets `map` and `durationText`.
// Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Engine {
class Text;
}
namespace Mirvel::Platform::Map {
class MapView;
}

namespace Mirvel::Location {

class DurationLabelManager : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> durationText;
  Platform::Map::Vector2d durationLabelAnchorGeoLocation;
  Engine::WeakPtr<Platform::Map::MapView> map;

  // Minutes = seconds / 60 to the nearest whole number, an exact half to the
  // even one, in the device's number format, then " min".
  void SetDurationText(float duration);
  static std::string DurationText(float duration);

 protected:
  void LateUpdate() override;
};

}  // namespace Mirvel::Location
