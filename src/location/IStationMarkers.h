// IStationMarkers: the station half of the map as the map screen calls it:
// (re)building the set of station markers from the tour database, clearing
// it, finding a marker, and ordering the stations by distance and tags for
// the closest station and the nearby-stations list. StationMarkerSet
// implements it; the map controller holds a weak handle to it.
//
// Also here: what the marker set needs of tour progress (IStationMarkerContent)
// and of the content editor (IStationEditorOpener), each the least it calls;
// an unset or gone handle makes its step a no-op.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/GeoLocation.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/StationDisplayType.h"

namespace Mirvel::Data {
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Location {

class StationMarkerBehaviour;

// Which stations the map shows: all, the freely placed ones (home mode) or
// the anchored ones (on site).
using StationDisplayType = General::StationDisplayType;

// A marker's state as tour progress sets it.
enum class StationMarkerState : int { Neutral = 0, Next = 1, Visited = 2 };

inline const char* StationMarkerStateName(StationMarkerState state) {
  switch (state) {
    case StationMarkerState::Neutral: return "Neutral";
    case StationMarkerState::Next: return "Next";
    case StationMarkerState::Visited: return "Visited";
  }
  return "?";
}

using StationList = std::vector<std::shared_ptr<Data::StationRecord>>;

class IStationMarkers {
 public:
  virtual ~IStationMarkers() = default;

  // Releases every marker to the pool, recomputes each station's `active`
  // from its date window and places a marker per shown station; then asks
  // tour progress for the marker states and raises OnStationMarkersCreated.
  // Without a station list in the database it only releases (no event).
  virtual void CreateStationMarkers() = 0;
  // Releases every marker to the pool; the map keeps no markers.
  virtual void ClearStationMarkers() = 0;

  // The placed markers in placing order (database order).
  virtual const std::vector<Engine::WeakPtr<StationMarkerBehaviour>>& StationMarkers() const = 0;
  // The marker showing the station with that id; null when none does.
  virtual StationMarkerBehaviour* FindMarker(const std::string& stationID) const = 0;

  virtual StationDisplayType GetStationDisplayType() const = 0;
  // Takes effect at the next CreateStationMarkers.
  virtual void SetStationDisplayType(StationDisplayType type) = 0;

  // Up to `number` shown stations, nearest first, regrouped by tags when any
  // shown station carries one; pinned shown stations (by database order) go
  // in front and may make the result longer than `number`.
  virtual StationList GetOrderedStations(int number) = 0;
  // The first of GetOrderedStations(1); null when there is none.
  virtual std::shared_ptr<Data::StationRecord> GetClosestStation() = 0;
  // Makes the closest station current (see StationMarkerSet). Returns the
  // marker of the station made current, or nullptr when nothing changed.
  virtual StationMarkerBehaviour* FindAndSetClosestStation(bool force) = 0;
  // Results of the last ordering.
  virtual bool IsUserFarAwayToClosestTaggedStation() const = 0;
  virtual Data::GeoLocation LastUserLocationForClosestStations() const = 0;

  // Raised at the end of every CreateStationMarkers that found a station list.
  virtual Engine::Event<>& OnStationMarkersCreated() = 0;
};

// Tour progress, as the marker set and the map call it.
class IStationMarkerContent {
 public:
  virtual ~IStationMarkerContent() = default;
  virtual std::shared_ptr<Data::StationRecord> CurrentStation() const = 0;
  // Sets every marker's state from progress.
  virtual void UpdateStationMarkersStates(bool animate) = 0;
  // Makes the station current (with its change event when asked).
  virtual void SetCurrentStation(std::shared_ptr<Data::StationRecord> station, bool invokeStationChangedEvent) = 0;
  // The visitor chose the current station by hand.
  virtual bool ManuallySelectedStation() const = 0;
  // Raised when a station becomes current with its change event.
  virtual Engine::Event<>& OnCurrentStationChanged() = 0;
  // Makes the scene current (again with forceSet; the scene-changed event when asked).
  virtual void SetCurrentScene(std::shared_ptr<Data::SceneRecord> scene, bool forceSet,
                               bool invokeSceneChangedEvent) = 0;
};

// The guide-mode content editor, as a long press on a marker opens it.
class IStationEditorOpener {
 public:
  virtual ~IStationEditorOpener() = default;
  virtual bool IsEditorOpen() const = 0;
  // Raised when the organizer has filled its list.
  virtual Engine::Event<>& OnInitializedItemList() = 0;
  virtual void OpenDetailViewForStation(const std::shared_ptr<Data::StationRecord>& station) = 0;
  // Shows the organizer (applying its own access rule) with its page selected.
  virtual void ShowOrganizer(bool selectPage) = 0;
};

}  // namespace Mirvel::Location
