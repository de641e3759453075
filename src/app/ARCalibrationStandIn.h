// ARCalibrationStandIn: the AR switch until the AR subsystem builds it: AR
// is off until SetAREnabled turns it on; each switch raises OnARChanged and
// goes to the transcript.
// Registers itself as the world's IARSwitch when it wakes.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "frame/IARSwitch.h"
#include "location/PreviewPanelCollaborators.h"

namespace Mirvel::App {

class ARCalibrationStandIn : public Engine::Component,
                             public General::IARSwitch,
                             public Location::IGateARCalibration {
 public:
  // No calibration runs yet, so no station is anchored in the cloud.
  bool UseCloudAnchors() const override { return false; }
  bool UseCloudAnchorsForStation(const Data::StationRecord&) const override { return false; }
  bool IsAREnabled() const override { return enabled_; }
  Engine::Event<bool>& OnARChanged() override { return onARChanged_; }
  void SetAREnabled(bool enabled) override;

 protected:
  void Awake() override;

 private:
  bool enabled_ = false;
  Engine::Event<bool> onARChanged_;
};

}  // namespace Mirvel::App
