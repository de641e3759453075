// IPoiStationRowsEnvironment: what the station rows of the point-of-interest
// panel (navigator block, nearby-stations list, station row, distance and
// description labels) need of later subsystems: tour progress and the tour
// database, the location service (distances and their text), the map (its
// markers and its station order), the station-entry gate, the sheet itself,
// station thumbnails and analytics.
//
// The app implements it and registers a weak handle per world; without one
// the rows show no station and their buttons do nothing. Completions run
// exactly once, on the main thread, possibly at once.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "data/GeoLocation.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/CoreResults.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::Engine {
class Texture2D;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class IPoiStationRowsEnvironment {
 public:
  using StationPtr = std::shared_ptr<Data::StationRecord>;
  using ThumbnailDone = std::function<void(Core::Results result, std::shared_ptr<Engine::Texture2D> texture)>;

  virtual ~IPoiStationRowsEnvironment() = default;

  // Tour progress; null without a content manager or current station.
  virtual StationPtr CurrentStation() const = 0;
  // The visitor chose the current station by hand (not the nearest one).
  virtual bool ManuallySelectedStation() const = 0;
  // Tour database: its stations in order (empty without a database), and the
  // data root's login (none without a data root).
  virtual std::vector<StationPtr> DatabaseStations() const = 0;
  virtual std::optional<std::string> DataRootLogin() const = 0;

  // Location service.
  virtual bool IsLocationPermissionDenied() const = 0;
  virtual bool LocationServiceStarted() const = 0;
  virtual glm::dvec2 CurrentPosition() const = 0;  // latitude, longitude
  virtual double DistanceToCurrentStation() const = 0;
  // Close enough to the current station's earth-anchored cloud anchor.
  virtual bool IsUserCloseEnoughForECA() const = 0;
  // Great-circle distance in metres.
  virtual double GeoDistance(double latitude, double longitude, double otherLatitude,
                             double otherLongitude) const = 0;
  virtual std::string FormatDistance(double metres) const = 0;
  // AR runs with cloud anchors at the current station.
  virtual bool UseCloudAnchors() const = 0;

  // Map. Where the closest stations were last ordered from; none before the
  // first ordering.
  virtual std::optional<Data::GeoLocation> LastUserLocationForClosestStations() const = 0;
  virtual bool HasStationMarkers() const = 0;
  // Makes the marker of that station the location service's active marker
  // (none when no marker shows it); returns whether one does.
  virtual bool SetActiveStationMarker(const std::string& stationID) = 0;
  virtual void UpdateMarkerDurationText(const std::string& stationID) = 0;
  // Touches the marker of that station, selecting it even when it is not
  // visible; false (nothing done) when no marker shows it.
  virtual bool TouchStationMarker(const std::string& stationID) = 0;
  // Up to `number` stations, pinned first, then nearest first.
  virtual std::vector<StationPtr> GetOrderedStations(int number) = 0;

  // The station-entry gate: previews the station, then tries to enter it
  // (the gate says why not).
  virtual void ShowPreviewedStation(StationPtr station) = 0;
  // The point-of-interest panel's Show, without completion.
  virtual void ShowPanel(bool navBarContentOnly, bool navBarUpperPartOnly, float offset) = 0;
  virtual void SendSelectStationFromNearbyListAnalytics(const Data::StationRecord& station) = 0;

  // The station's thumbnail; done gets Success and a texture, or another
  // result and none.
  virtual void GetThumbnail(const StationPtr& station, ThumbnailDone done) = 0;

  // Events the rows follow; nullptr where the source does not exist (yet).
  virtual Engine::Event<>* CurrentStationChanged() { return nullptr; }
  virtual Engine::Event<>* DatabaseChanged() { return nullptr; }
  // Raised with the new position (latitude, longitude).
  virtual Engine::Event<glm::dvec2>* LocationChanged() { return nullptr; }

  // Replaces the world's registration; an empty handle clears it.
  static void Register(Engine::World& world, Engine::WeakPtr<IPoiStationRowsEnvironment> environment);
  // The world's environment, for this call only; nullptr when none.
  static IPoiStationRowsEnvironment* Registered(Engine::World& world);
};

}  // namespace Mirvel::UI
