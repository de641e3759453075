// StationMarkerBehaviour: one station's marker on the map, its data side:
// which station it shows and where, its tour state, whether it is shown,
// its labels (title term, station number, first-station flag) and the
// collider a touch hits. The marker set places it from the pool and sets
// these; tour progress sets its state. Its colours, walking-time label,
// fading and tap handling are to come.
//
// A component inside the marker template's subtree; the marker set finds it
// with GetComponentInChildren. Keep Weak() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Collider.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/WeakPtr.h"
#include "location/ContentManagerCollaborators.h"
#include "location/IStationMarkers.h"
#include "location/LocationCollaborators.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::Location {

class StationMarkerBehaviour : public Engine::Component, public IStationMarker, public IProgressMarker {
 public:
  StationMarkerBehaviour() = default;
  // A clone keeps the template's settings; references into the template's
  // subtree are found again in the clone's when it wakes.
  StationMarkerBehaviour(const StationMarkerBehaviour& other) : Engine::Component(other) {}

  // The marker's visible part (ShowMarker switches it); may be unset.
  Engine::WeakPtr<Engine::Node> parent;
  // Found among the marker's children (inactive ones included) when it wakes.
  Engine::WeakPtr<Engine::Collider> touchCollider;

  std::shared_ptr<Data::StationRecord> station;
  Platform::Map::Vector2d stationMarkerLocation;  // x latitude, y longitude
  StationMarkerState markerState = StationMarkerState::Neutral;
  StationMarkerState previousMarkerState = StationMarkerState::Neutral;
  bool markerIsVisible = true;
  bool isFirstStation = false;
  // The tour-progress label ("stationMarkerLabelFirst" ...); empty: none.
  std::string titleTerm;
  // 1-based position of the station in the database; 0 until set.
  int stationNumber = 0;
  // Set when the marker was asked to refresh itself (released or moved).
  bool shouldUpdateMarker = false;
  bool selectedIconShown = false;
  bool notVisitedIconShown = false;

  // Resets what a previous station left on a reused marker.
  void InitMarker();
  void SetStationNumber(int numberInDatabase) { stationNumber = numberInDatabase; }
  void SetState(StationMarkerState state) override;
  // Shows or hides the visible part; the touch collider follows, so a hidden
  // marker cannot be pressed. `fade` has no effect.
  void ShowMarker(bool show, bool fade = false);
  void SetShouldUpdate();

  // IStationMarker and IProgressMarker.
  std::string StationId() const override;
  void SetSelectedIconShown(bool shown) override { selectedIconShown = shown; }
  void SetNotVisitedIconShown(bool shown) override { notVisitedIconShown = shown; }
  void UpdateMarkerDurationText() override {}

 protected:
  void Awake() override;
};

}  // namespace Mirvel::Location
