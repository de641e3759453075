// AbstractOrientationScaler: sets a UI scale from a preset, by the device's
// screen class and whether the screen is wider than high, and again after
// every settled screen change (DetectDeviceOrientationChange).
//
// While active it listens to the detector (making one if needed); becoming
// active runs Init and applies at once. Without a preset or a target to scale
// (TestScaleElement) it does nothing. Subclasses say what is scaled:
//   OrientationCanvasScaler       the node's canvas scale factor
//   OrientationScaler             the node's rectangle, uniformly
//   OrientationUIDocumentScaler   the panel settings of the node's document
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Event.h"
#include "ui/OrientationScalerPreset.h"

namespace Mirvel::UI {

class AbstractOrientationScaler : public Engine::Component {
 public:
  std::shared_ptr<OrientationScalerPreset> scalesPreset;

  // Takes the target from the node.
  virtual void Init() = 0;
  // Whether there is a target to scale.
  virtual bool TestScaleElement() = 0;
  virtual void SetScaling(float value) = 0;

  // Picks the scale for the device and the screen's shape and applies it.
  void OnOrientationChanged();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::UI
