// ARCalibrationGuideAR: AR calibration as guided tours switch it, adapting
// the calibration manager to IGuideAR. The scene builder adds it next to the
// manager and hands it to the interpreter and the guide mode controller.
// Without a manager (unset or gone) AR counts as off and uncalibrated, and
// the switch event is its own and never raised.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::Multiuser {

class ARCalibrationGuideAR : public Engine::Component, public IGuideAR {
 public:
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> manager;

  bool IsAREnabled() const override;
  Engine::Event<bool>& OnARChanged() override;
  bool IsCalibrated() const override;
  Engine::Event<>& OnCalibrationSuccess() override;
  void StartAR() override;
  void ResetARCalibration(bool focusLost, bool deleteScenes, bool hideScene) override;

 private:
  Engine::Event<bool> noManager_;
  Engine::Event<> noCalibration_;
};

}  // namespace Mirvel::Multiuser
