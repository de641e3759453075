// StationMarkerSet: the station half of the map. It builds the station
// markers from the tour database (each station's date window decides its
// `active` flag, the display type and the persona's map access decide what
// is shown), takes the marker objects from a pool and, on a rebuild, gives
// back those of stations no longer shown (a station shown again keeps its
// marker), labels the first, next and last markers, stacks overlapping
// markers so that southern ones lie on top and the current station's above
// all, orders the shown stations for the closest station and the nearby
// list, and opens a station in the content editor on a long press on its
// marker.
//
// A component on the map's node (its pool parks idle markers there). The
// scene builder sets the marker parent and template, the station source and
// the collaborators; the map controller calls it through IStationMarkers.
// Missing collaborators make their step a no-op. Positions stay double
// precision up to the distance table, which keeps float metres.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/GeoLocation.h"
#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/WeakPtr.h"
#include "frame/ObjectPool.h"
#include "location/IStationMarkers.h"
#include "location/StationIdIndex.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationOrdering.h"
#include "platform/gestures/Finger.h"

namespace Mirvel::Location {

class StationMarkerSet : public Engine::Component, public IStationMarkers {
 public:
  // Local height step between overlapping markers.
  static constexpr float kOverlapStep = 0.5f;
  static constexpr float kMarkerHeight = 0.26f;
  // Long press: held at least this long before it counts as held, and more
  // than kLongPressSeconds since touch-down when it lifts.
  static constexpr double kHeldThresholdSeconds = 0.5;
  static constexpr double kLongPressSeconds = 0.75;
  static constexpr float kMaxLastFrameMove = 3.0f;  // scaled units
  static constexpr float kMaxTotalMove = 50.0f;     // scaled units
  static constexpr float kRayLength = 1000.0f;
  // Screen density the scaled units refer to.
  static constexpr float kReferenceDpi = 200.0f;

  // Set by the scene builder.
  Engine::WeakPtr<Engine::Node> stationMarkersParent;
  Engine::WeakPtr<Engine::Node> stationMarkerPrefab;
  // The database's station list; null while there is none.
  std::function<std::vector<std::shared_ptr<Data::StationRecord>>*()> stations;
  Engine::WeakPtr<IStationMarkerContent> contentManager;
  Engine::WeakPtr<IStationEditorOpener> stationOrganizer;
  Engine::WeakPtr<Engine::Camera> mapCamera;
  // The user's position; unset: the location manager's, when it exists.
  std::function<Data::GeoLocation()> currentLocation;
  // Layers a long press may hit (the "Map" layer).
  std::uint32_t mapLayerMask = ~0u;

  StationDisplayType stationDisplayType = StationDisplayType::All;
  Data::GeoLocation lastUserLocationForClosestStations;
  bool isUserFarAwayToClosestTaggedStation = false;
  std::optional<Platform::Gestures::Finger> lastFingerDown;
  double lastFingerdDownTime = 0.0;

  Engine::Event<> onStationMarkersCreated;

  // Takes a marker object from the pool, places it for the station and adds
  // it to the set; null when the template has no StationMarkerBehaviour (the
  // object goes back to the pool).
  StationMarkerBehaviour* PlaceStationMarker(const Data::GeoLocation& location,
                                             const std::shared_ptr<Data::StationRecord>& station);

  // Touch handlers; the set subscribes them to the world's fingers when it
  // starts, and tests may call them directly.
  void OnFingerDown(const Platform::Gestures::Finger& finger);
  void OnFingerInactive(const Platform::Gestures::Finger& finger);

  // Idle marker objects in the pool.
  std::size_t PooledCount() const { return pool_ ? pool_->CountInactive() : 0; }

  // IStationMarkers.
  void CreateStationMarkers() override;
  void ClearStationMarkers() override;
  const std::vector<Engine::WeakPtr<StationMarkerBehaviour>>& StationMarkers() const override { return stationMarkers_; }
  StationMarkerBehaviour* FindMarker(const std::string& stationID) const override;
  StationDisplayType GetStationDisplayType() const override { return stationDisplayType; }
  void SetStationDisplayType(StationDisplayType type) override { stationDisplayType = type; }
  StationList GetOrderedStations(int number) override;
  std::shared_ptr<Data::StationRecord> GetClosestStation() override;
  // Unless forced: nothing while AR is on or after the visitor chose a
  // station by hand. The closest station becomes current (with
  // autoSetClosestStationCurrent or force) and the markers show it: from
  // progress with advanceStationProgress, else Neutral with that one Next.
  // Otherwise the first Next marker's station becomes current.
  StationMarkerBehaviour* FindAndSetClosestStation(bool force) override;
  bool IsUserFarAwayToClosestTaggedStation() const override { return isUserFarAwayToClosestTaggedStation; }
  Data::GeoLocation LastUserLocationForClosestStations() const override { return lastUserLocationForClosestStations; }
  Engine::Event<>& OnStationMarkersCreated() override { return onStationMarkersCreated; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  void EnsurePool();
  // `number`: the station's 1-based database position (0: not in it);
  // `entry`: the list entry the marker is placed for (-1: none in particular).
  StationMarkerBehaviour* PlaceMarker(const Data::GeoLocation& location,
                                      const std::shared_ptr<Data::StationRecord>& station, int number, int entry);
  // Places a marker's object for the station and adds it to the set (a kept
  // marker passes the handles it had, which are moved from).
  void SetUpMarker(Engine::Node& object, StationMarkerBehaviour& marker, const Data::GeoLocation& location,
                   const std::shared_ptr<Data::StationRecord>& station, int number, int entry,
                   Engine::WeakPtr<StationMarkerBehaviour>* markerHandle = nullptr,
                   Engine::WeakPtr<Engine::Node>* objectHandle = nullptr);
  void ReleaseMarkers();
  // Gives back to the pool the objects of every marker but those flagged in `kept`.
  void ReleaseMarkersExcept(const std::vector<bool>& kept);
  bool Shows(const Data::StationRecord& station) const;
  // One placed marker as the overlap order reads it, gathered while placing.
  struct StackEntry {
    double latitude;
    Engine::Node* object;
    bool isCurrent;
  };
  void StackMarkers(std::vector<StackEntry> entries);
  Data::GeoLocation UserLocation() const;

  std::optional<Helpers::ObjectPool> pool_;
  // The pool's last Get made a new object (it had none idle).
  bool lastGetInstantiated_ = false;
  std::vector<Engine::WeakPtr<StationMarkerBehaviour>> stationMarkers_;
  // The pooled object of each marker (the marker may sit below it).
  std::vector<Engine::WeakPtr<Engine::Node>> markerObjects_;
  // The list entry each marker was placed for (-1: placed by hand).
  std::vector<int> markerEntries_;
  // The station list's first index by id, as the last rebuild saw it.
  StationIdIndex ids_;
  // Where the markers' start point lies in the parent, for the parent's pose stamp.
  struct StartUnderParent {
    std::uint64_t stamp;
    Engine::NodeId parent;
    glm::vec3 local;
  };
  std::optional<StartUnderParent> startUnderParent_;
  // The overlap order of the last rebuild: the placed markers' latitudes in
  // set order and, north first, the positions in that order.
  std::vector<double> stackLatitudes_;
  std::vector<std::uint32_t> stackOrder_;
};

}  // namespace Mirvel::Location
