// ARGroundShadowsManager: keeps the shadow-catching plane just above the
// lowest detected floor, in front of the camera (moved every 0.5 s after a
// first 2 s), and publishes shadowOffset, the height at which content sits
// on the floor.
// Owner: the shadow-catching plane's node. Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

class ARGroundShadowsManager : public Engine::Component {
 public:
  static constexpr double kFirstDelaySeconds = 2.0;
  static constexpr double kIntervalSeconds = 0.5;
  static constexpr float kOffsetBeforeFloor = 0.1f;
  static constexpr float kOffset = 0.015f;
  static constexpr float kOffsetWithOcclusion = 0.075f;

  // 0.1 until the first floor update. One per world (two worlds in one
  // process are two devices), so a member, announced on every change.
  float shadowOffset = kOffsetBeforeFloor;
  Engine::Event<float> OnShadowOffsetChanged;

  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;
  // Whether the occlusion settings have environment occlusion on; set by the app.
  std::function<bool()> environmentOcclusionEnabled;
  float _distanceInFrontOfCam = 0;
  float _planeHeight = 0;

  void GroundUpdate();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  ARCalibrationManager* Calibration() const;
  void FollowCamera();
  Engine::ScheduleHandle _planeUpdateLoop;
  Engine::EventToken groundToken_;
};

}  // namespace Mirvel::ARCalibration
