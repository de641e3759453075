// SunController: where the real sun stands for the device's place and local
// time (altitude and azimuth in degrees, the azimuth in the AR world once
// north is compensated), and the too-dark warning while AR is on.
// The UTC offset's minutes count (+05:30, +08:45).
// Owner: the main light's node. Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "platform/ar/SunPosition.h"

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

class SunController : public Engine::Component {
 public:
  static constexpr const char* kTooDarkTerm = "Popup.TooDark";

  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;
  Platform::AR::SunPosition sunPosition;
  bool isBrightEnoughOutside = true;
  float altitude = 0;
  float azimuth = 0;
  std::string _tooDarkNotificationId;

  void UpdateSunLight(bool updateNorthCompensation);
  void UpdateSunNorthCompensation();
  static float NormalizeAngle(float angle);
  void CheckIfTooDark();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  ARCalibrationManager* Calibration() const;
  void OnCheckDaylight() { CheckIfTooDark(); }
  bool daylightSubscribed_ = false;
};

}  // namespace Mirvel::ARCalibration
