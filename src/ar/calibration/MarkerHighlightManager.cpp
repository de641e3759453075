#include "ar/calibration/MarkerHighlightManager.h"

#include "engine/Text.h"
#include "location/CurrentLocationManager.h"

namespace Mirvel::ARCalibration {

namespace {

// The location manager when it exists; never makes one.
Location::CurrentLocationManager* LocationManager() {
  return Location::CurrentLocationManager::isInstantiated() ? Location::CurrentLocationManager::Instance() : nullptr;
}

}  // namespace

void MarkerHighlightManager::UpdateDistanceText(float distance) {
  if (Engine::Text* text = prefabTextComponent.Get())
    text->SetText(Location::CurrentLocationManager::FormatDistance(distance));
}

void MarkerHighlightManager::OnEnable() {
  Location::CurrentLocationManager* location = LocationManager();
  if (!location) return;
  UpdateDistanceText(location->lastDistance);
  distanceToken_.Remove();
  Engine::WeakPtr<MarkerHighlightManager> self = Weak<MarkerHighlightManager>();
  distanceToken_ = location->OnNavigationTargetDistanceChanged.Subscribe([self](float distance) {
    if (MarkerHighlightManager* highlight = self.Get()) highlight->UpdateDistanceText(distance);
  });
}

// The token outlives the location manager safely: removing it after the
// event is gone does nothing.
void MarkerHighlightManager::OnDisable() { distanceToken_.Remove(); }

}  // namespace Mirvel::ARCalibration
