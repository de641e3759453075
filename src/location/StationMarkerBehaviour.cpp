#include "location/StationMarkerBehaviour.h"

#include "data/StationRecord.h"

namespace Mirvel::Location {

void StationMarkerBehaviour::Awake() {
  if (!touchCollider) {
    if (auto* collider = GetNode().GetComponentInChildren<Engine::Collider>(true)) touchCollider = collider->Weak<Engine::Collider>();
  }
}

void StationMarkerBehaviour::InitMarker() {
  isFirstStation = false;
  titleTerm.clear();
  shouldUpdateMarker = false;
}

void StationMarkerBehaviour::SetState(StationMarkerState state) {
  previousMarkerState = markerState;
  markerState = state;
}

void StationMarkerBehaviour::ShowMarker(bool show, bool /*fade*/) {
  if (show != markerIsVisible) {
    if (auto* visible = parent.Get()) visible->SetActive(show);
    markerIsVisible = show;
  }
  if (auto* collider = touchCollider.Get()) collider->SetEnabled(show);
}

void StationMarkerBehaviour::SetShouldUpdate() {
  UpdateMarkerDurationText();
  shouldUpdateMarker = true;
}

std::string StationMarkerBehaviour::StationId() const { return station ? station->stationID : std::string(); }

}  // namespace Mirvel::Location
