// QTVSignageBehaviour: a venue sign that hovers 1.5 m above the lowest
// detected floor, moving there at most 3 m/s (arriving exactly when closer),
// and rebuilds its layout (the first horizontal layout group below it) when
// enabled or reset, so a new title fits.
// Owner: the sign's node (below the floor plan's signs parent).
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::ARScene {

class QTVSignageBehaviour : public Engine::Component {
 public:
  static constexpr float kHeight = 1.5f;
  static constexpr float kMetresPerSecond = 3.0f;

  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;

  void Reset();
  // Moves `node` straight towards (x, ground + height, z) by at most
  // speed x dt; false when there is no calibration manager or floor.
  static bool KeepAboveGround(Engine::Node& node, ARCalibration::ARCalibrationManager* ar, float height, float dt);

 protected:
  void OnEnable() override { Reset(); }
  void Update() override;
};

}  // namespace Mirvel::ARScene
