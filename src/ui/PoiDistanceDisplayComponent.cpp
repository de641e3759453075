/*
 * Turns position and station events into one formatted distance string for the listeners of
 * onDistanceChanged. Enabling subscribes to both events and computes once straight away; later
 * events run the same computation, and disabling drops the subscriptions.
 */
#include "ui/PoiDistanceDisplayComponent.h"

#include "data/StationRecord.h"
#include "engine/World.h"
#include "ui/IPoiStationRowsEnvironment.h"

namespace Mirvel::UI {

void PoiDistanceDisplayComponent::OnEnable() {
  auto self = Weak<PoiDistanceDisplayComponent>();
  if (auto* env = IPoiStationRowsEnvironment::Registered(GetWorld())) {
    if (auto* moved = env->LocationChanged())
      locationToken_ = moved->Subscribe([self](glm::dvec2 position) {
        if (auto* s = self.Get()) s->SetDistance(position);
      });
    if (auto* changed = env->CurrentStationChanged())
      stationToken_ = changed->Subscribe([self] {
        if (auto* s = self.Get()) s->SetDistance();
      });
  }
  SetDistance();
}

void PoiDistanceDisplayComponent::OnDisable() {
  locationToken_.Remove();
  stationToken_.Remove();
}

void PoiDistanceDisplayComponent::SetDistance() {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  if (!env) return;
  auto station = env->CurrentStation();
  auto from = env->LastUserLocationForClosestStations();
  // Without a station, a position or a started location service nothing is raised, so listeners
  // keep the last text they were given.
  if (!station || !from || !env->LocationServiceStarted()) return;
  const float metres =
      static_cast<float>(env->GeoDistance(from->latitude, from->longitude, station->latitude, station->longitude));
  onDistanceChanged.Raise(env->FormatDistance(metres));
}

}  // namespace Mirvel::UI
