/*
 * Keeps map titles and an admin marker at their geographic positions by converting coordinates
 * through the map view. Title updates also scale with the zoom and start text fades when it
 * crosses a threshold. The marker keeps a fixed scale and stays put while AR is on.
 */
#include "location/MapDecorations.h"

#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IARSwitch.h"
#include "frame/ProjectConfiguration.h"

namespace Mirvel::Location {

void TitleManager::UpdateTitle() {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || !settings->showCityTitle) return;
  Platform::Map::MapView* mapView = map.Get();
  if (!mapView) return;
  GetNode().SetLocalPosition(mapView->GeoToWorldPosition(titleGeoLocation, true));
  const float zoom = mapView->Zoom();
  GetNode().SetLocalScale(glm::vec3(spawnScale * zoom * scaleMultiplier));

  // The main title shows below its threshold, other titles above theirs. The animate flag makes
  // each crossing start one fade: with a threshold of 15, going from 16 to 14 fades once, and a
  // zoom of exactly 15 starts nothing.
  if (isMainTitle) {
    if (animate && zoom < zoomToFadeThreshold) {
      FadeTexts(1.0f);
      animate = false;
    } else if (!animate && zoom > zoomToFadeThreshold) {
      FadeTexts(0.0f);
      animate = true;
    }
    return;
  }
  const float threshold = customNotToOverlayMultipleTitlesZoomToFadeThreshold;
  if (animate && zoom < threshold) {
    FadeTexts(0.0f);
    animate = false;
  } else if (!animate && zoom > threshold) {
    FadeTexts(1.0f);
    animate = true;
  }
}

void TitleManager::FadeTexts(float alpha) {
  // A running fade is left alone: the newer one simply writes after it.
  for (const auto& weak : {title, subTitle}) {
    Engine::Graphic* text = weak.Get();
    if (!text) continue;
    GetWorld()
        .Tweens()
        .Float(text->Alpha(), alpha, kFadeSeconds,
               [weak](float a) {
                 // The weak pointer is resolved on every step, so a text destroyed mid-fade is
                 // skipped.
                 if (auto* t = weak.Get()) t->SetAlpha(a);
               })
        .SetEase(Engine::Ease::InOutSine)
        .SetTarget(text->Anchor().Flag());
  }
}

void AdminMarkersManager::PlaceAdminMarkerOnMap() {
  if (!markerTransform) markerTransform = GetNode().Weak();
  if (Engine::Node* marker = markerTransform.Get()) marker->SetLocalScale(glm::vec3(spawnScale));
}

void AdminMarkersManager::UpdateMarker() {
  // Without a registered AR switch, the marker still updates.
  if (auto* ar = General::IARSwitch::Registered(); ar && ar->IsAREnabled()) return;
  Engine::Node* marker = markerTransform.Get();
  Platform::Map::MapView* mapView = map.Get();
  if (!marker || !mapView) return;
  marker->SetLocalPosition(mapView->GeoToWorldPosition(adminMarkerLocation, false));
  marker->SetLocalScale(glm::vec3(spawnScale));
}

}  // namespace Mirvel::Location
