// SceneLightManager: turns the main light to the real sun every 10 s while
// AR is on, or holds a fixed indoor light for indoor scenes and for a sun
// below 25 or above 90 degrees.
// Owner: the main light's node (with its Light and SunController).
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Light;
}

namespace Mirvel::ARCalibration {

class ARCalibrationManager;
class SunController;

class SceneLightManager : public Engine::Component {
 public:
  static constexpr double kUpdateIntervalSeconds = 10.0;

  float insideAngle = 75.0f;
  Engine::WeakPtr<SunController> sunController;
  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;
  bool _isInside = false;

  void UpdateLightFromCurrentShadowType();
  void UpdateLightAngleFromSunAngle();
  void SetInsideSceneLight();
  void SetOutsideSceneLight();
  Engine::Light* GetLight();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  ARCalibrationManager* Calibration() const;
  Engine::ScheduleHandle _updateSunAngleLoop;
  Engine::EventToken sceneChanged_;
};

}  // namespace Mirvel::ARCalibration
