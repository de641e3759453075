// DeviceRestingDetection: keeps the screen awake, gives full brightness in
// AR, dims the screen to zero while the device hangs at the visitor's side
// (tested every 1 s), and reports the average frame rate when the app quits.
// Only its own brightness listener is ever removed; others stay.
// Owner: the main scene (single instance). Thread rules: main thread only.
#pragma once

#include <glm/vec3.hpp>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

class DeviceRestingDetection : public Helpers::Singleton<DeviceRestingDetection> {
 public:
  static constexpr double kTestIntervalSeconds = 1.0;
  static constexpr float kHangingDistance = 0.5f;
  static constexpr double kHangingAfterSeconds = 1.0;
  static constexpr const char* kAverageFpsEvent = "average_fps";

  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;
  bool isHanging = false;
  double isHangingSince = 0;
  // The visitor's own brightness, which AR and dimming never overwrite.
  float brightnessAtStart = 1.0f;
  glm::vec3 landscapeVector{0.0f, 1.0f, -0.3f};
  glm::vec3 portraitVector{0.0f, 1.0f, -0.3f};
  glm::vec3 hangingVector{0.0f, 1.0f, -0.3f};

  void SetHanging(bool hanging);

 protected:
  void Start() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnQuit() override;
  void OnDestroyed() override;

 private:
  ARCalibrationManager* Calibration() const;
  bool AREnabled() const;
  void PickHangingVector();
  void OnARChanged(bool on);
  void Test();
  Engine::ScheduleHandle restTest_;
  Engine::EventToken brightnessToken_;
  float brightnessBeforeDimming_ = 1.0f;
};

}  // namespace Mirvel::ARCalibration
