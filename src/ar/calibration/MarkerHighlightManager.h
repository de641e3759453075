// MarkerHighlightManager: on an object that highlights a marker, shows the
// distance to the navigation target as the location manager formats it,
// from the last distance when it becomes active and at every change while
// it stays active.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::ARCalibration {

class MarkerHighlightManager : public Engine::Component {
 public:
  // Set in the scene; none: nothing is shown.
  Engine::WeakPtr<Engine::Text> prefabTextComponent;

  // Metres.
  void UpdateDistanceText(float distance);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::EventToken distanceToken_;
};

}  // namespace Mirvel::ARCalibration
