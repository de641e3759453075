// The map's station half as the map controller drives it: when the markers
// are rebuilt (start-up, AR off, a new current station, a database change,
// never while AR is on), the closest-station rule behind the forced rebuild,
// the first fix, the low-memory clean-up, the mini map's compass turn and
// the admin marker.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MapScreenRig.h"
#include "MarkerTestSupport.h"
#include "data/DatabaseManager.h"
#include "data/DataRoot.h"
#include "data/SceneRecord.h"
#include "engine/MathUtil.h"
#include "location/MapDecorations.h"

namespace Mirvel::Location::Testing {
namespace {

using Lines = std::vector<std::string>;
using StationPtr = std::shared_ptr<Data::StationRecord>;

// Tour progress as the map calls it. Like the real one, a new current
// station raises the change event when asked, and the same one is ignored.
class FakeTourProgress : public Engine::Component, public IStationMarkerContent {
 public:
  StationPtr current;
  std::shared_ptr<Data::SceneRecord> scene;
  // The calls are logged in order, so a test can check the sequence as well as the calls
  // themselves.
  Lines calls;
  Engine::Event<> changed;
  StationPtr CurrentStation() const override { return current; }
  void UpdateStationMarkersStates(bool) override { calls.push_back("states"); }
  void SetCurrentStation(StationPtr station, bool invoke) override {
    // A missing station or one with the same id returns before the log and the event, so such a
    // call leaves no trace.
    if (!station || (current && current->stationID == station->stationID)) return;
    current = std::move(station);
    calls.push_back("station " + current->stationID);
    // The event comes after the new station is stored, so a handler that asks for the current
    // station gets the new one.
    if (invoke) changed.Raise();
  }
  bool ManuallySelectedStation() const override { return false; }
  Engine::Event<>& OnCurrentStationChanged() override { return changed; }
  void SetCurrentScene(std::shared_ptr<Data::SceneRecord> s, bool, bool) override {
    scene = std::move(s);
    // The id is read from the stored scene, so the caller must pass one.
    calls.push_back("scene " + scene->sceneID.Text());
  }
};

// A marker set that counts its rebuilds and clears and, as the real one,
// makes its closest station current through tour progress.
class CountingMarkerSet : public FakeMarkerList {
 public:
  int rebuilds = 0;
  int clears = 0;
  std::vector<bool> forcedClosest;
  StationPtr closest;
  Engine::WeakPtr<FakeTourProgress> progress;
  void CreateStationMarkers() override { ++rebuilds; }
  void ClearStationMarkers() override { ++clears; }
  StationMarkerBehaviour* FindAndSetClosestStation(bool force) override {
    forcedClosest.push_back(force);
    // The change event is raised from inside this call, so the controller rebuilds the markers a
    // second time before it returns. Without a closest station only the `force` value is recorded.
    if (FakeTourProgress* p = progress.Get(); p && closest) p->SetCurrentStation(closest, true);
    return nullptr;
  }
};

StationPtr Station(std::string id, bool active = true) {
  auto s = std::make_shared<Data::StationRecord>();
  s->stationID = std::move(id);
  s->active = active;
  // A thousandth of a degree of latitude is about 111 m, so the station lies north of the start
  // point and not on it.
  s->latitude = kStartLat + 0.001;
  s->longitude = kStartLon;
  return s;
}

std::shared_ptr<Data::SceneRecord> Scene(std::string id, bool active = true) {
  auto s = std::make_shared<Data::SceneRecord>();
  s->sceneID = std::move(id);
  s->active = active;
  return s;
}

struct MarkerRebuilds : ::testing::Test {
  MapScreenRig rig;
  FakeTourProgress* progress = nullptr;
  CountingMarkerSet* set = nullptr;
  int zoomChanges = 0;
  int initialised = 0;
  Engine::EventToken zoomToken, initToken;

  MarkerRebuilds() {
    Engine::Node* fakes = rig.world.CreateNode("MapFakes");
    progress = fakes->AddComponent<FakeTourProgress>();
    set = fakes->AddComponent<CountingMarkerSet>();
    set->progress = progress->Weak<FakeTourProgress>();
    // The fakes are connected before the map is shown, so the start-up already runs against them.
    rig.controller->stationMarkerSet = set->Weak<IStationMarkers>();
    rig.controller->contentManager = progress->Weak<IStationMarkerContent>();
    zoomToken = rig.movement->OnMapZoomChanged.Subscribe([this] { ++zoomChanges; });
    initToken = rig.controller->OnMapMarkersInitialized.Subscribe([this] { ++initialised; });
    rig.ShowAndSettle();
    // The station is set directly and not through the setter, so no event is raised and no rebuild
    // follows.
    progress->current = Station("001");
  }
  // What one act led to: rebuilds, zoom notices in the same call, and marker
  // notices one frame later.
  struct Effect {
    int rebuilds, zoomNotices, initialisedNextFrame;
  };
  template <class Act>
  Effect After(Act act) {
    const int r = set->rebuilds, z = zoomChanges, i = initialised;
    act();
    // Rebuilds and zoom notices are taken before the frame runs and so count only if they happened
    // inside the act. The marker notice is read after the frame, as it is announced one frame
    // late. Working with differences keeps the start-up's own rebuilds out of the result.
    const Effect now{set->rebuilds - r, zoomChanges - z, initialised - i};
    rig.world.StepFrames(1, MapScreenRig::kFrame);
    return {now.rebuilds, now.zoomNotices, initialised - i};
  }
};

TEST_F(MarkerRebuilds, AROffAndANewCurrentStationRebuildNothingRebuildsWhileAROn) {
  // `Set` also tells the listeners about the change, which is how the switch back to off below
  // causes a rebuild within the call. Other tests write `enabled` directly when they need only the
  // state.
  Effect e = After([&] { rig.ar->Set(true); });
  EXPECT_EQ(e.rebuilds, 0) << "AR on";
  e = After([&] { progress->SetCurrentStation(Station("002"), true); });
  EXPECT_EQ(e.rebuilds, 0) << "a station change during AR leaves the markers";
  e = After([&] { rig.controller->InitStationMarkersAndFindClosestStation(false, false); });
  EXPECT_EQ(e.rebuilds, 0) << "a database change during AR leaves the markers";

  e = After([&] { rig.ar->Set(false); });
  EXPECT_EQ(e.rebuilds, 1) << "AR off";
  EXPECT_GE(e.zoomNotices, 1) << "the new markers place and fade themselves at once";
  EXPECT_EQ(e.initialisedNextFrame, 1);

  e = After([&] { progress->SetCurrentStation(Station("003"), true); });
  EXPECT_EQ(e.rebuilds, 1) << "a new current station";
  e = After([&] { progress->SetCurrentStation(Station("004"), false); });
  EXPECT_EQ(e.rebuilds, 0) << "a silent change raises no event";
}

// With a mini map two handlers answer the same switch to AR off, and each rebuilds the markers,
// where the plain case above has one rebuild. The camera gets its north heading back but keeps its
// pitch.
TEST_F(MarkerRebuilds, AMiniMapTurnedByTheCompassIsSetNorthAgainWhenAROff) {
  rig.settings->useMiniMap = true;
  Engine::Node& camera = rig.camera->GetNode();
  const glm::vec3 north = camera.EulerAngles();
  rig.ar->Set(true);
  camera.SetEulerAngles({north.x, 120.0f, north.z});
  Effect e = After([&] { rig.ar->Set(false); });
  EXPECT_NEAR(camera.EulerAngles().y, 0.0f, 1e-3f);
  EXPECT_NEAR(camera.EulerAngles().x, north.x, 1e-3f) << "pitch kept";
  EXPECT_EQ(e.rebuilds, 2) << "one rebuild by each handler";
}

struct ForcedCase {
  const char* name;
  bool arOn;
  bool force;
  bool autoClosest;
  int rebuilds;  // the station change rebuilds once more
  Lines progressCalls;
};

TEST_F(MarkerRebuilds, TheClosestStationBecomesCurrentOnlyWithAROffAndForcedOrAutomatic) {
  // In the forced case the controller builds the markers once, then makes 002 current, and that
  // change event builds them again: two rebuilds. The states are updated last, after the station
  // is settled. With AR on nothing happens at all, forced or not.
  const ForcedCase cases[] = {
      {"database change", false, false, false, 1, {"states"}},
      {"forced (login, mode switch)", false, true, false, 2, {"station 002", "states"}},
      {"automatic closest station", false, false, true, 2, {"station 002", "states"}},
      {"database change during AR", true, false, false, 0, {}},
      {"forced during AR", true, true, false, 0, {}},
      {"automatic during AR", true, false, true, 0, {}},
  };
  for (const ForcedCase& c : cases) {
    SCOPED_TRACE(c.name);
    progress->current = Station("001");
    progress->calls.clear();
    set->forcedClosest.clear();
    // The closest station must differ from the current one, because the same id would be ignored
    // and raise no event.
    set->closest = Station("002");
    rig.settings->autoSetClosestStationCurrent = c.autoClosest;
    rig.ar->enabled = c.arOn;
    const Effect e = After([&] { rig.controller->InitStationMarkersAndFindClosestStation(false, c.force); });
    EXPECT_EQ(e.rebuilds, c.rebuilds);
    EXPECT_EQ(progress->calls, c.progressCalls);
    EXPECT_EQ(progress->current->stationID, c.progressCalls.size() > 1 ? "002" : "001");
    // The search is forced in the automatic case too, although the caller passed false.
    if (c.progressCalls.size() > 1) EXPECT_EQ(set->forcedClosest, std::vector<bool>{true});
    rig.ar->enabled = false;
  }
}

TEST_F(MarkerRebuilds, TheLowMemoryCleanUpDropsTheMapsTilesAndKeepsTheMarkers) {
  int removed = 0;
  Engine::EventToken token = rig.view->OnTileRemoved.Subscribe([&](const Platform::Map::TileId&) { ++removed; });
  // Without tiles on the map, the clean-up would have nothing to remove and the count below would
  // prove nothing.
  ASSERT_FALSE(rig.view->CoveredTiles().empty());
  const int rebuilds = set->rebuilds;
  rig.controller->ClearMapVisuals();
  EXPECT_GT(removed, 0);
  EXPECT_EQ(set->clears, 0) << "the markers are not map visuals";
  EXPECT_EQ(set->rebuilds, rebuilds);
}

struct FirstFix : MarkerRebuilds {
  // The database is built on the base fixture's world. As a member of the derived fixture it is
  // created after that world and destroyed before it.
  std::unique_ptr<Data::DatabaseManager> db = std::make_unique<Data::DatabaseManager>(rig.world);
  FirstFix() {
    Data::DatabaseManager* raw = db.get();
    rig.controller->databaseManager = [raw] { return raw; };
    // The base fixture leaves station 001 current, and with a current station the first fix would
    // choose nothing.
    progress->current = nullptr;
  }
  void Load(std::vector<StationPtr> stations, std::vector<std::shared_ptr<Data::SceneRecord>> scenes = {}) {
    auto root = std::make_shared<Data::DataRoot>();
    root->stations = std::move(stations);
    root->scenes = std::move(scenes);
    db->LoadFromParsedJSON(root);
  }
};

TEST_F(FirstFix, WithoutACurrentStationTheFirstActiveStationAndItsFirstActiveSceneBecomeCurrent) {
  auto station = Station("002");
  // Inactive entries are passed over at both levels: station 001 gives way to 002, and its scene
  // 010 to 011. Scene 009 leads the database's own list but is not taken, because the station has
  // scenes of its own.
  station->scenes = {Scene("010", false), Scene("011"), Scene("012")};
  Load({Station("001", false), station}, {Scene("009"), station->scenes[0], station->scenes[1], station->scenes[2]});
  rig.controller->InitUserLocation();
  EXPECT_EQ(progress->calls, (Lines{"station 002", "scene 011"}));
}

TEST_F(FirstFix, AStationWithoutScenesTakesTheDatabasesFirstSceneAndNoActiveStationMakesNothingCurrent) {
  Load({Station("001")}, {Scene("009"), Scene("010")});
  rig.controller->InitUserLocation();
  EXPECT_EQ(progress->calls, (Lines{"station 001", "scene 009"}));

  progress->calls.clear();
  progress->current = nullptr;
  Load({Station("001", false)}, {Scene("009")});
  rig.controller->InitUserLocation();
  EXPECT_TRUE(progress->calls.empty());

  // Station 005 is not in the loaded database, yet it is kept: having any current station is
  // enough to skip the choice.
  progress->current = Station("005");
  Load({Station("001")});
  rig.controller->InitUserLocation();
  EXPECT_TRUE(progress->calls.empty()) << "a current station stays";
}

TEST_F(FirstFix, TheAutomaticModeTakesTheClosestStationAndTheCityTitleComesASecondLater) {
  rig.settings->autoSetClosestStationCurrent = true;
  rig.settings->showCityTitle = true;
  Engine::Node* title = rig.world.CreateNode("CityTitle");
  title->SetActive(false);
  rig.controller->cityTitle = title->Weak();
  // The first active station would be 001, so ending at 003 shows that the closest one takes
  // precedence.
  set->closest = Station("003");
  Load({Station("001"), Station("003")});
  rig.controller->InitUserLocation();
  // The first fix searches without force, unlike the rebuild, which passes true even in the
  // automatic mode.
  EXPECT_EQ(set->forcedClosest, std::vector<bool>{false});
  EXPECT_EQ(progress->current->stationID, "003");
  EXPECT_FALSE(title->ActiveSelf());
  rig.world.RunFor(1.1, MapScreenRig::kFrame);
  EXPECT_TRUE(title->ActiveSelf());
}

TEST(MiniMapCompass, InARTheMapCameraTurnsWithThePhoneWhileTheMiniMapShows) {
  MapScreenRig rig([](General::ProjectConfiguration& s) { s.useMiniMap = true; });
  bool miniMapVisible = true;
  // Set before the start-up, which decides whether the scene has a mini map.
  rig.controller->isMiniMapVisible = [&] { return miniMapVisible; };
  rig.ShowAndSettle();
  // The camera turns with the phone only in the AR view, so the full map is hidden, AR switched on
  // and the app's state set to match.
  rig.ui->HideMap();
  rig.ar->enabled = true;
  General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::AR);
  rig.service->trueHeading = 90.0f;
  Engine::Node& camera = rig.camera->GetNode();
  const float pitch = camera.EulerAngles().x;
  // The turn is gradual, so it is given two seconds to settle at 90 + 180 = 270.
  rig.world.RunFor(2.0, MapScreenRig::kFrame);
  EXPECT_NEAR(camera.EulerAngles().y, 270.0f, 0.5f) << "heading + 180";
  EXPECT_NEAR(camera.EulerAngles().x, pitch, 1e-2f) << "pitch kept";

  miniMapVisible = false;
  // With heading 0 a visible mini map would turn towards 180, so staying near 270 shows that the
  // turning has stopped.
  rig.service->trueHeading = 0.0f;
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  EXPECT_NEAR(camera.EulerAngles().y, 270.0f, 0.5f) << "a hidden mini map does not turn";
}

// The setting asks for a mini map, but no visibility callback is given, and that counts as a scene
// without one. The heading of 90 must then leave the yaw exactly as it was.
TEST(MiniMapCompass, WithoutAMiniMapInTheSceneTheCameraStaysNorth) {
  MapScreenRig rig([](General::ProjectConfiguration& s) { s.useMiniMap = true; });
  rig.ShowAndSettle();
  rig.ui->HideMap();
  rig.ar->enabled = true;
  General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::AR);
  rig.service->trueHeading = 90.0f;
  const float yaw = rig.camera->GetNode().EulerAngles().y;
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  EXPECT_EQ(rig.camera->GetNode().EulerAngles().y, yaw);
}

TEST_F(MarkerRebuilds, AnAdminFixPutsTheAdminMarkerThere) {
  Engine::Node* node = rig.world.CreateNode("AdminGpsMarker");
  auto* admin = node->AddComponent<AdminMarkersManager>();
  admin->map = rig.view->Weak<Platform::Map::MapView>();
  rig.controller->adminGpsMarker = node->Weak();
  // The controller passes the fix on to the marker's component and places it in the same call, so
  // one frame later it already has its size and position.
  rig.controller->PlaceAdminGpsMarker(kStartLat + 0.001, kStartLon);
  EXPECT_EQ(admin->adminMarkerLocation, Platform::Map::Vector2d(kStartLat + 0.001, kStartLon));
  rig.world.StepFrames(1, MapScreenRig::kFrame);
  EXPECT_EQ(node->LocalScale(), glm::vec3(2.0f));
  const glm::vec3 expected = rig.view->GeoToWorldPosition({kStartLat + 0.001, kStartLon}, false);
  EXPECT_NEAR(glm::length(node->LocalPosition() - expected), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace Mirvel::Location::Testing
