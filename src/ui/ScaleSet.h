// ScaleSet: the UI scale one screen class gets in portrait and in landscape,
// one entry of an OrientationScalerPreset. A plain value.
#pragma once

#include "frame/MobileDeviceInfo.h"

namespace Mirvel::UI {

struct ScaleSet {
  General::MobileDeviceClassByScreen deviceClass = General::MobileDeviceClassByScreen::iPhoneSE1;
  float portraitScale = 1.0f;
  float landscapeScale = 1.0f;
};

}  // namespace Mirvel::UI
