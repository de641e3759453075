// NavButton: a navigation button that shows itself only in the configured
// state (AR or map), for the configured logins and personas, at stations of
// the configured calibration modes and, with onlyIfCalibrated, after a
// calibration. It checks when it wakes and after every change the app's
// INavButtonEnvironment reports; its subscriptions end when it is
// destroyed (they last across deactivation, since it must show itself
// again when hidden).
// Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "frame/AppStatus.h"

namespace Mirvel::UI {

class NavButton : public Engine::Component {
 public:
  enum NavButtonAR : int { AR = 1, Map = 2 };
  enum Persona : int { Traveller = 1, Guide = 2, Creator = 4 };
  enum CalibrationModeNav : int { FreePlacement = 1, Marker = 2, Geospatial = 4, CloudAnchor = 8 };

  int generalVisibility = 0;
  std::vector<std::string> loginVisibility;
  int personaVisibility = 0;
  bool onlyIfCalibrated = false;
  int calibrationModeVisibility = 15;

  void CheckVisibility();
  void CheckVisibility(const std::string& newPersona);
  void ARStateUpdated(General::AppStatus::ARState oldState, General::AppStatus::ARState newState);
  // Whether the button should show now (what CheckVisibility applies).
  bool ShouldBeVisible() const;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::vector<Engine::EventToken> tokens_;
};

}  // namespace Mirvel::UI
