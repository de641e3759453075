/*
 * Turns seconds into a minutes text and keeps the label's node at its geographic anchor,
 * re-projected in each LateUpdate because the map can move beneath it.
 */
#include "location/DurationLabelManager.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {

std::string DurationLabelManager::DurationText(float duration) {
  // Ties to even: 150 s and 90 s both read "2 min".
  const double minutes = std::nearbyint(static_cast<double>(duration) / 60.0);
  std::string number;
  if (Engine::World* world = Engine::World::Current())
    number = Platform::Localization::LocalizationManager::Of(*world).CurrentCulture().FormatNumber(minutes, "#,##0");
  // Covers both a missing world and an empty formatted result: 200 s is 3.33 minutes, so the text
  // still reads "3 min".
  if (number.empty()) number = std::to_string(static_cast<long long>(minutes));
  return number + " min";
}

void DurationLabelManager::SetDurationText(float duration) {
  if (Engine::Text* text = durationText.Get()) text->SetText(DurationText(duration));
}

void DurationLabelManager::LateUpdate() {
  const Platform::Map::MapView* view = map.Get();
  // Until the map is initialised the node keeps its position.
  if (!view || !view->IsInitialized()) return;
  GetNode().SetPosition(view->GeoToWorldPosition(durationLabelAnchorGeoLocation, true));
}

}  // namespace Mirvel::Location
