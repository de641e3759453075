// OrientationScalerPreset: a shared asset of UI scales per screen class,
// read by the orientation scalers. The first entry for the device's class
// wins; before one is found, entries for fallbackDeviceClass stand in (the
// last of them seen). Scalers hold it through shared_ptr; editing it is
// announced with OnFallbackDeviceChanged.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include "ui/ScaleSet.h"

namespace Mirvel::UI {

class OrientationScalerPreset {
 public:
  // Used for both sides when no entry matches.
  static constexpr float kDefaultScale = 0.9f;

  std::vector<ScaleSet> scaleDefinitions;
  General::MobileDeviceClassByScreen fallbackDeviceClass = General::MobileDeviceClassByScreen::iPadPro;

  // The scales for a screen class, as the rule above picks them.
  ScaleSet Resolve(General::MobileDeviceClassByScreen deviceClass) const;

  // After the preset changed: with an orientation detector, raises its
  // OnDimensionsChanged (every scaler recomputes); without one, re-runs
  // every scaler of the current world directly.
  void OnFallbackDeviceChanged() const;
};

}  // namespace Mirvel::UI
