// Station markers on the location rig: recording tour progress and
// environment fakes, a fixed marker list, and a marker template (renderer,
// collider, lock icon, number, walking-time label, titles) that markers are
// cloned from, as the marker set's pool does.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LocationRig.h"
#include "engine/MeshRenderer.h"
#include "engine/SphereCollider.h"
#include "engine/Text.h"
#include "location/IStationMarkers.h"
#include "location/MapCameraMovementController.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerCollaborators.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location::Testing {

// Stands in for tour progress. The test sets the fields directly, which records nothing, while
// calls made through the interface are written to calls in order.
class FakeProgress : public Engine::Component, public IMarkerTourProgress {
 public:
  std::shared_ptr<Data::StationRecord> current;
  bool manual = false;
  std::vector<std::string> calls;
  // No value and an empty list differ: without a value each station counts as unlocked, with an
  // empty list none does.
  std::optional<std::vector<std::int32_t>> unlocked;
  Engine::Event<> changed;

  std::shared_ptr<Data::StationRecord> CurrentStation() const override { return current; }
  bool ManuallySelectedStation() const override { return manual; }
  void SetManuallySelectedStation(bool m) override { manual = m; }
  void SetCurrentStation(std::shared_ptr<Data::StationRecord> s, bool invoke) override {
    // Logged before the station is moved from, and its id is read, so the station must not be
    // null.
    calls.push_back("SetCurrentStation " + s->stationID + (invoke ? " event" : ""));
    current = std::move(s);
    // Raised after current is replaced, so a listener that asks for the current station gets the
    // new one. AssignCurrentStation makes the same change but never raises the event.
    if (invoke) changed.Raise();
  }
  void AssignCurrentStation(std::shared_ptr<Data::StationRecord> s) override {
    calls.push_back("Assign " + s->stationID);
    current = std::move(s);
  }
  Engine::Event<>& OnCurrentStationChanged() override { return changed; }
  // Without a list nothing counts as locked (no icon), as before a list is read.
  bool IsStationUnlocked(std::int32_t id) override {
    return !unlocked || std::find(unlocked->begin(), unlocked->end(), id) != unlocked->end();
  }
};

// Answers the markers' questions from flags a test may flip at any time, and logs the actions they
// ask for in calls, so both the action and its order can be checked.
class FakeEnvironment : public Engine::Component, public IStationMarkerEnvironment {
 public:
  bool placing = false;
  bool accessibility = false;
  bool previewVisible = false;
  // Whether the sheet's gate lets the navigation bar show.
  bool sheetShows = true;
  std::vector<std::string> calls;
  bool IsPlacingStation() const override { return placing; }
  bool IsAccessibilityModeEnabled() const override { return accessibility; }
  bool IsMiniMapVisible() const override { return false; }
  bool IsPreviewPanelVisible() const override { return previewVisible; }
  void SkipPreview(const std::shared_ptr<Data::StationRecord>& s) override { calls.push_back("SkipPreview " + s->stationID); }
  void ShowSheetNavigationBar(std::function<void(bool)> done) override {
    calls.push_back("ShowSheet");
    // Answers inside the call, after logging it, so the caller's continuation has already run when
    // this returns. With sheetShows false it takes the refused path.
    done(sheetShows);
  }
  void CancelFirstStationNudge() override { calls.push_back("CancelNudge"); }
};

// Only the marker list matters to markers and clustering.
class FakeMarkerList : public Engine::Component, public IStationMarkers {
 public:
  // Filled by MarkerRig::Place in the order of placing. The lookups below do not search it:
  // FindMarker and the closest-station calls return null even when markers are listed.
  std::vector<Engine::WeakPtr<StationMarkerBehaviour>> markers;
  void CreateStationMarkers() override {}
  void ClearStationMarkers() override {}
  const std::vector<Engine::WeakPtr<StationMarkerBehaviour>>& StationMarkers() const override { return markers; }
  StationMarkerBehaviour* FindMarker(const std::string&) const override { return nullptr; }
  StationDisplayType GetStationDisplayType() const override { return StationDisplayType::All; }
  void SetStationDisplayType(StationDisplayType) override {}
  StationList GetOrderedStations(int) override { return {}; }
  std::shared_ptr<Data::StationRecord> GetClosestStation() override { return nullptr; }
  StationMarkerBehaviour* FindAndSetClosestStation(bool) override { return nullptr; }
  bool IsUserFarAwayToClosestTaggedStation() const override { return false; }
  Data::GeoLocation LastUserLocationForClosestStations() const override { return {}; }
  Engine::Event<>& OnStationMarkersCreated() override { return created; }
  // The fake never raises this itself, since creating and clearing markers do nothing here; a test
  // that needs the event raises it.
  Engine::Event<> created;
};

// The three colours differ in each of red, green and blue, so a test can tell from a marker's
// colour which one was applied. Only kNext is half transparent.
inline const glm::vec4 kNeutral{0.5f, 0.5f, 0.5f, 1.0f};
inline const glm::vec4 kNext{0.0f, 0.4f, 0.8f, 0.5f};
inline const glm::vec4 kVisited{0.2f, 0.6f, 0.2f, 1.0f};

// Degrees of latitude for metres north.
inline double North(double metres) { return metres / (CurrentLocationManager::kEarthRadius * M_PI / 180.0); }

// Builds the fakes and a hidden template, but no marker. A test calls AddStation for a record and
// then Place to get a marker for it; the two are separate, so a station can exist without a
// marker.
struct MarkerRig : LocationRig {
  Engine::World::Scope scope{world};
  FakeProgress* progress = nullptr;
  FakeEnvironment* environment = nullptr;
  FakeMarkerList* list = nullptr;
  Engine::Node* markerTemplate = nullptr;
  Engine::Text* templateNumber = nullptr;
  Engine::Node* markersParent = nullptr;
  std::vector<std::shared_ptr<Data::StationRecord>> stations;

  explicit MarkerRig(const std::function<void(General::ProjectConfiguration&)>& configure = {})
      : LocationRig(configure) {
    Engine::Node* fakes = world.CreateNode("MarkerFakes");
    progress = fakes->AddComponent<FakeProgress>();
    environment = fakes->AddComponent<FakeEnvironment>();
    list = fakes->AddComponent<FakeMarkerList>();
    // The fakes are published once for the whole world. Place hands none of them to a marker, so
    // these links have to be set before markers are placed.
    StationMarkerLinks& links = StationMarkerLinks::Of(world);
    links.content = progress->Weak<IMarkerTourProgress>();
    links.environment = environment->Weak<IStationMarkerEnvironment>();
    links.markerSet = list->Weak<IStationMarkers>();

    markerTemplate = world.CreateNode("MarkerTemplate");
    auto* marker = markerTemplate->AddComponent<StationMarkerBehaviour>();
    marker->markerNeutralColor = kNeutral;
    marker->markerNextColor = kNext;
    marker->markerVisitedColor = kVisited;
    Engine::Node* visual = world.CreateNode("Visual", markerTemplate);
    // Despite its name, parent points at a child of the marker's node. The renderer, collider,
    // lock, number and labels sit on or below Visual, while the marker behaviour stays on the node
    // above.
    marker->parent = visual->Weak();
    marker->markerRenderer = visual->AddComponent<Engine::MeshRenderer>()->Weak<Engine::Renderer>();
    marker->markerRenderer->SetSharedMaterial(std::make_shared<Engine::Material>("marker"));
    visual->AddComponent<Engine::SphereCollider>()->radius = 1.0f;
    Engine::Node* lock = world.CreateNode("Lock", visual);
    // The lock starts hidden, so a visible lock on a placed marker means that the marker's own
    // code showed it.
    lock->SetActive(false);
    marker->notVisitedIcon = lock->Weak();
    templateNumber = world.CreateNode("Number", visual)->AddComponent<Engine::Text>();
    marker->numberLabelText = templateNumber->Weak<Engine::Text>();
    Engine::Node* distance = world.CreateNode("Distance", visual);
    marker->distanceLabelParent = distance->Weak();
    marker->distanceLabelText = distance->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    marker->stationTitleTerm = world.CreateNode("TitleTerm", visual)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    marker->stationTitleText = world.CreateNode("TitleText", visual)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    // Hidden once it is complete, so the template does not act as a marker itself. Place switches
    // each clone on for the same reason.
    markerTemplate->SetActive(false);
    markersParent = world.CreateNode("StationMarkers");
    world.StepFrames(1);
  }

  std::shared_ptr<Data::StationRecord> AddStation(double lat, double lon) {
    // Numbered from the size before the push: the first station gets the text 001 and the integer
    // 1. The two zeros are a fixed prefix, not padding, so a tenth station would get 0010.
    auto s = MakeStation(lat, lon, "00" + std::to_string(stations.size() + 1));
    s->stationIDInt = static_cast<int>(stations.size()) + 1;
    stations.push_back(s);
    return s;
  }

  // A marker cloned from the template for the station, initialised as the
  // marker set does it, and listed.
  StationMarkerBehaviour* Place(const std::shared_ptr<Data::StationRecord>& s) {
    Engine::Node* object = world.Instantiate(*markerTemplate, markersParent);
    object->SetActive(true);
    auto* marker = object->GetComponent<StationMarkerBehaviour>();
    // The station and its position go in before InitMarker, which has to find them set. The
    // position is a copy, so changing the record's coordinates later does not move it.
    marker->station = s;
    marker->stationMarkerLocation = {s->latitude, s->longitude};
    marker->InitMarker();
    marker->SetStationNumber(s->stationIDInt);
    // The list holds weak pointers and the rig never removes any, so an entry can outlive its
    // marker.
    list->markers.push_back(marker->Weak<StationMarkerBehaviour>());
    return marker;
  }
};

// With a map kit map at zoom 15 and the gestures' events.
struct MapMarkerRig : MarkerRig {
  Platform::Map::MapView* view = nullptr;
  MapCameraMovementController* movement = nullptr;
  explicit MapMarkerRig(const std::function<void(General::ProjectConfiguration&)>& configure = {})
      : MarkerRig(configure) {
    Engine::Node* mapNode = world.CreateNode("Map");
    view = mapNode->AddComponent<Platform::Map::MapView>();
    view->initializeOnStart = false;
    // Initialised by hand because the automatic start is off, so centre and zoom are known before
    // the map and the gestures are published in the links below.
    view->Initialize({48.0, 11.0}, 15);
    movement = world.CreateNode("Movement")->AddComponent<MapCameraMovementController>();
    StationMarkerLinks::Of(world).map = view->Weak<Platform::Map::MapView>();
    StationMarkerLinks::Of(world).movement = movement->Weak<MapCameraMovementController>();
    world.StepFrames(1);
  }
  void Zoom(float zoom) {
    // Keeps the centre and changes only the zoom. No gesture is involved, so the event is raised
    // by hand, after the map has changed, so that listeners read the new zoom; the frame then lets
    // them act on it.
    view->UpdateMap(view->CenterLatitudeLongitude(), zoom);
    movement->OnMapZoomChanged.Raise();
    world.StepFrames(1);
  }
};

}  // namespace Mirvel::Location::Testing
