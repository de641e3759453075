/*
 * Picks the scales for a screen class from the preset's list and passes an edit of the preset on
 * to the scalers, through the orientation detector if one exists, otherwise directly.
 */
#include "ui/OrientationScalerPreset.h"

#include "engine/World.h"
#include "ui/AbstractOrientationScaler.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

ScaleSet OrientationScalerPreset::Resolve(General::MobileDeviceClassByScreen deviceClass) const {
  ScaleSet chosen{deviceClass, kDefaultScale, kDefaultScale};
  for (const ScaleSet& entry : scaleDefinitions) {
    if (entry.deviceClass == deviceClass) return entry;
    // No early return here, because an exact match may still follow. The copied entry keeps the
    // fallback's deviceClass, not the requested one.
    if (entry.deviceClass == fallbackDeviceClass) chosen = entry;
  }
  return chosen;
}

void OrientationScalerPreset::OnFallbackDeviceChanged() const {
  if (DetectDeviceOrientationChange::isInstantiated()) {
    if (auto* detector = DetectDeviceOrientationChange::Instance()) {
      detector->TriggerOrientationChangeEvent();
      return;
    }
  }
  Engine::World* world = Engine::World::Current();
  if (!world) return;
  for (AbstractOrientationScaler* scaler : world->FindComponents<AbstractOrientationScaler>()) {
    scaler->Init();
    scaler->OnOrientationChanged();
  }
}

}  // namespace Mirvel::UI
