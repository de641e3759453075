/*
 * Applies a preset's scale on enabling and again on each screen change, leaving target and scaling
 * to the subclass.
 */
#include "ui/AbstractOrientationScaler.h"

#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/MobileDeviceInfo.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

void AbstractOrientationScaler::OnOrientationChanged() {
  if (!TestScaleElement() || !scalesPreset) return;
  const OrientationScalerPreset& preset = *scalesPreset;
  const ScaleSet scales =
      preset.Resolve(General::MobileDeviceInfo::GetDeviceClassByScreenSize(preset.fallbackDeviceClass));
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  // A square screen counts as portrait, since width must exceed height.
  SetScaling(screen.Width() > screen.Height() ? scales.landscapeScale : scales.portraitScale);
}

void AbstractOrientationScaler::OnEnable() {
  // Init comes first because the scaling at the end needs the target it takes.
  Init();
  // Drops any earlier subscription, so that one change does not scale twice.
  dimensionsToken_.Remove();
  if (auto* detector = DetectDeviceOrientationChange::Instance())
    dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([this] { OnOrientationChanged(); });
  OnOrientationChanged();
}

// The token outlives the detector harmlessly, so no existence test is needed.
void AbstractOrientationScaler::OnDisable() { dimensionsToken_.Remove(); }

}  // namespace Mirvel::UI
