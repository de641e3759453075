// The assembled app's map around AR: the station markers come back after AR
// with fresh states (also after a low-memory clean-up during AR), a database
// change during AR leaves the current station and AR alone, and the map's
// decorations reach the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "host/Scenario.h"
#include "host/ScenarioRunner.h"
#include "app/Transcript.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/MapController.h"
#include "location/MapDecorations.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerSet.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/map/MapView.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "engine/PointerEventData.h"
#include "frame/IAnalytics.h"
#include "ui/PoiBehaviour.h"
#include "ui/PoiStationEntry.h"
#include "ui/PoiStationsListComponent.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
// Used for the start-up, the runner and the direct RunFor calls alike.
constexpr double kFrame = 1.0 / 60;

// From the map into station 001, up to its scenes built behind the intro video.
const char* kIntoStation001 = R"([
  {"expect": {"transcript": "station markers placed"}, "within": 8},
  {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
  {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1}])";
// The rest of station 001: calibrated, the scene reached, AR closed.
const char* kToTheScene = R"([
  {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
  {"showFloor": 1.2}, {"wait": 2}, {"showMarker": "station-marker", "distance": 0.5}, {"wait": 2},
  {"expect": {"transcript": "ar: calibrated"}}, {"hideMarker": "station-marker"}, {"followGuidingLine": true},
  {"expect": {"arState": "sceneVisible"}, "within": 1}, {"wait": 1}])";
// Continues where kIntoStation001 ends, so it has to be walked after it. It takes the same way as
// kToTheScene but then closes AR; the final 2 s leave room for the next station to be selected
// 1.25 s after the finish.
const char* kThroughStation001 = R"([
  {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
  {"showFloor": 1.2}, {"wait": 2}, {"showMarker": "station-marker", "distance": 0.5}, {"wait": 2},
  {"expect": {"transcript": "ar: calibrated"}}, {"hideMarker": "station-marker"}, {"followGuidingLine": true},
  {"expect": {"arState": "sceneVisible"}, "within": 1}, {"wait": 1}, {"closeAR": true},
  {"expect": {"ar": false}, "within": 1}, {"wait": 2}])";

// The app on the sample tour, started up to its map.
struct MapAroundAR : ::testing::Test {
  // The configure function goes to the device before anything starts, so derived fixtures can
  // change the project's configuration in time for the start-up. Left out, it is an empty
  // function. Permissions and position are likewise set before the app runs.
  explicit MapAroundAR(std::function<void(General::ProjectConfiguration&)> configure = {}) : d(std::move(configure)) {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    EXPECT_TRUE(StartUpToTheMap(d, kFrame));
  }
  // A failed step ends only this helper, not the calling test, because ASSERT returns from the
  // function it stands in. The test goes on with the failure recorded.
  void Walk(const char* steps) {
    const ScenarioOutcome outcome = runner.Run(ParseSteps(steps));
    ASSERT_EQ(outcome.Message(), "");
  }
  // Compares by ID text, looked up afresh on each call, so tests can use it across a database
  // reload without holding on to a station object. Yields "none" without a content manager or a
  // current station.
  std::string Current() {
    auto* content = d.world.FindComponent<Location::ContentManager>();
    return content && content->CurrentStation() ? content->CurrentStation()->stationID.Text() : "none";
  }
  // "001 Visited unlocked", ... for every marker on the map, in order.
  std::vector<std::string> Markers() {
    // Needs a marker set in the world. Markers that are gone or inactive in the hierarchy are
    // skipped, so the result can be shorter than the set. A marker without a lock icon counts as
    // unlocked.
    std::vector<std::string> out;
    auto* set = d.world.FindComponent<Location::StationMarkerSet>();
    for (const auto& weak : set->StationMarkers()) {
      Location::StationMarkerBehaviour* m = weak.Get();
      if (!m || !m->GetNode().ActiveInHierarchy()) continue;
      Engine::Node* lock = m->notVisitedIcon.Get();
      out.push_back(m->StationId() + " " + Location::StationMarkerStateName(m->markerState) +
                    (lock && lock->ActiveSelf() ? " locked" : " unlocked"));
    }
    return out;
  }
  // The number of transcript lines so far, to be passed to SaidSince later. With 40 lines it gives
  // 40, and the search then starts at the 41st.
  std::size_t Mark() { return Transcript::Of(d.world).Lines().size(); }
  // Matches a part of a line, and only in lines from the mark on, so earlier output cannot satisfy
  // or spoil a check. The mark must not exceed the current number of lines.
  bool SaidSince(std::size_t from, const std::string& part) {
    const auto& lines = Transcript::Of(d.world).Lines();
    return std::any_of(lines.begin() + static_cast<long>(from), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  // Declared before the runner because the runner's initializer uses d.world; members are built in
  // this order and destroyed in reverse, so the world outlives the runner.
  Device d;
  ScenarioRunner runner{d.world, {kFrame, {}}};
};

TEST_F(MapAroundAR, AfterTheFirstStationTheMarkersAreBackWithFreshStatesAndTheNextOneCanBeTapped) {
  // The starting point for the comparison below: only the first station is open.
  ASSERT_EQ(Markers(), (std::vector<std::string>{"001 Next unlocked", "002 Neutral locked", "003 Neutral locked"}));
  Walk(kIntoStation001);
  Walk(kThroughStation001);
  EXPECT_EQ(Current(), "002") << "the next station, 1.25 s after the finish";
  // Finishing 001 turns it from Next to Visited and opens 002, while 003 stays locked. Station 002
  // is current by now, yet its marker state is Neutral.
  EXPECT_EQ(Markers(), (std::vector<std::string>{"001 Visited unlocked", "002 Neutral unlocked", "003 Neutral locked"}));
  // Marked after the AR visit, so only what the tap itself causes is searched.
  const std::size_t from = Mark();
  Walk(R"([{"tapStation": "002"}, {"wait": 1}])");
  EXPECT_TRUE(SaidSince(from, "map: marker 002 tapped"));
  EXPECT_FALSE(SaidSince(from, "toast: This station is not unlocked yet.")) << "002 is unlocked now";
  EXPECT_EQ(Current(), "002");
}

TEST_F(MapAroundAR, ALowMemoryCleanUpDuringARDropsTheMapTilesButNotTheMarkers) {
  // Marked before entering AR, since the clean-up runs while AR is being switched on.
  const std::size_t from = Mark();
  // Switching AR on runs the clean-up (the first one always runs).
  Walk(kIntoStation001);
  auto* set = d.world.FindComponent<Location::StationMarkerSet>();
  // Counts the set itself while AR is still on. Markers() would not do here, as it leaves out
  // inactive markers.
  EXPECT_EQ(set->StationMarkers().size(), 3u) << "markers are no map visuals";
  Walk(kThroughStation001);
  EXPECT_TRUE(SaidSince(from, "map: redrawn at the start location")) << "the AR-on clean-up ran";
  // Now through Markers(), so after AR the three must be active again, not merely still in the
  // set.
  EXPECT_EQ(Markers().size(), 3u);
  auto* view = d.world.FindComponent<Platform::Map::MapView>();
  EXPECT_FALSE(view->CoveredTiles().empty()) << "the map draws its tiles again";
}

// Lets the app choose the closest station as the current one by itself, the setting under which a
// change of position could take the session over.
struct MapAroundARAutomatic : MapAroundAR {
  MapAroundARAutomatic()
      : MapAroundAR([](General::ProjectConfiguration& s) { s.autoSetClosestStationCurrent = true; }) {}
};

TEST_F(MapAroundARAutomatic, ADatabaseChangeDuringARLeavesTheCurrentStationAndAR) {
  Walk(kIntoStation001);
  // The visitor walks on towards station 002, which is then the closest.
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2100, 16.3698);
  d.world.RunFor(2.0, kFrame);
  // Walking on must not switch the station even before the database changes; without this the
  // later checks would prove nothing about the reload.
  ASSERT_EQ(Current(), "001");
  const std::size_t from = Mark();
  Global* g = Global::Instance();
  // A guide's sync, a download or an editor save: the database is replaced.
  g->databaseManager->LoadFromParsedJSON(g->databaseManager->ParseJSON(*g->databaseAsset));
  d.world.RunFor(2.0, kFrame);
  // Asks for the rebuild and the closest-station search directly as well, so both the reload's own
  // reaction and an explicit call are tried while AR is on.
  g->mapController->InitStationMarkersAndFindClosestStation(false, true);
  d.world.RunFor(2.0, kFrame);
  EXPECT_EQ(Current(), "001");
  EXPECT_TRUE(g->arCalibrationManager->IsAREnabled());
  EXPECT_EQ(d.UIState(), AppStatus::AppUIState::AR);
  // The mark was set just before the reload, so the marker placement from the start-up is not
  // found here.
  EXPECT_FALSE(SaidSince(from, "station markers placed")) << "no marker rebuild while AR is on";
  EXPECT_FALSE(SaidSince(from, "progress: current station"));
}

TEST_F(MapAroundAR, ADatabaseChangeDuringARLeavesAStationEnteredOutOfTourOrderCurrent) {
  Walk(kIntoStation001);
  auto* content = d.world.FindComponent<Location::ContentManager>();
  // A guide's command (or a QR code) switched the session to station 003,
  // while station 001 is still the tour's next one on the map.
  Global* g = Global::Instance();
  // Index 2 is the third station, 003, as the check below confirms.
  content->SetCurrentStation(g->databaseManager->stations()[2], true);
  d.world.RunFor(1.0, kFrame);
  ASSERT_EQ(Current(), "003");
  const std::size_t from = Mark();
  // Reloads the same asset, so the content stays equal and only the replacement itself is tested.
  g->databaseManager->LoadFromParsedJSON(g->databaseManager->ParseJSON(*g->databaseAsset));
  d.world.RunFor(2.0, kFrame);
  EXPECT_EQ(Current(), "003") << "the first station's Next marker must not take the session over";
  EXPECT_TRUE(g->arCalibrationManager->IsAREnabled());
  EXPECT_FALSE(SaidSince(from, "progress: current station 001"));
}

TEST_F(MapAroundAR, TheMapsDecorationsAreOnTheMap) {
  auto* map = d.world.FindComponent<Location::MapController>();
  auto* view = d.world.FindComponent<Platform::Map::MapView>();
  auto* admin = d.world.FindComponent<Location::AdminMarkersManager>(true);
  ASSERT_TRUE(map && view && admin);
  map->PlaceAdminGpsMarker(48.2090, 16.3730);
  // One frame for the placement to take effect before the position is read.
  d.world.StepFrames(1, kFrame);
  const glm::vec3 expected = view->GeoToWorldPosition({48.2090, 16.3730}, false);
  // Compares the distance with a small tolerance rather than for equality, since both positions
  // are float results.
  EXPECT_LT(glm::length(admin->GetNode().LocalPosition() - expected), 1e-3f);
  EXPECT_FALSE(map->cityTitle->ActiveSelf()) << "the sample shows no city title";
}

// Differs from the base fixture only in this setting, so the title in its test can be put down to
// it.
struct MapWithCityTitle : MapAroundAR {
  MapWithCityTitle() : MapAroundAR([](General::ProjectConfiguration& s) { s.showCityTitle = true; }) {}
};

TEST_F(MapWithCityTitle, TheTitleShowsAfterTheFirstFixAndFadesWhenZoomedIn) {
  auto* map = d.world.FindComponent<Location::MapController>();
  ASSERT_TRUE(map->cityTitle->ActiveSelf());
  auto* titles = map->cityTitle->GetComponent<Location::TitleManager>();
  auto* view = d.world.FindComponent<Platform::Map::MapView>();
  // A precondition: only above the threshold is the title expected to fade, so the test stops if
  // the start-up ends zoomed out.
  ASSERT_GT(view->Zoom(), titles->zoomToFadeThreshold) << "the start-up zooms on the user and the station";
  EXPECT_TRUE(titles->animate) << "zoomed in, the city title is faded out";
  // The fade is already over when the fixture is ready, so alpha has reached its end value and can
  // be compared exactly.
  EXPECT_EQ(titles->title->Alpha(), 0.0f);
}

TEST_F(MapAroundAR, NextInTheSceneSelectorWithoutACurrentSceneOfTheStationStartsItsFirstScene) {
  Walk(kIntoStation001);
  // Takes the shorter walk, which leaves AR open: the "Next" button is pressed in the scene.
  Walk(kToTheScene);
  auto* content = d.world.FindComponent<Location::ContentManager>();
  // A scene of another station became current (a guide's command, an editor).
  content->currentScene = Global::Instance()->databaseManager->scenes()[2];
  // Makes sure the test really starts from another station's scene.
  ASSERT_EQ(content->currentScene->sceneID.Text(), "003");
  const std::size_t from = Mark();
  Walk(R"([{"press": "Next"}, {"wait": 4}])");
  // Scene 003 does not belong to station 001, so "Next" has no place to go on from and begins at
  // the station's first scene. The checks below rule out that it finished the station instead.
  EXPECT_EQ(content->CurrentScene()->sceneID.Text(), "001") << "station 001's first scene";
  EXPECT_TRUE(Global::Instance()->arCalibrationManager->IsAREnabled());
  EXPECT_FALSE(SaidSince(from, "progress: station 001 finished"));
}

// Analytics as sent, "name value".
class RecordingAnalytics : public Engine::Component, public General::IAnalytics {
 public:
  // In the order of sending, repeats included, so tests can count how often an event was sent.
  std::vector<std::string> events;
  void SendAnalyticsEvent(std::string_view name, std::string_view value) override {
    // The views are copied into strings, since the text they point to need not outlive the call.
    events.push_back(std::string(name) + " " + std::string(value));
  }
};

// The sheet's nearby-stations list with the real marker touch: a tap on a
// row makes its station current, which rebuilds the markers and the list
// during the tap.
struct NearbyOnTheMap : MapAroundAR {
  // The base constructor has already brought the app to its map, so the sheet can be found here.
  // The flag is set before Populate, which builds the content that depends on it.
  NearbyOnTheMap() {
    auto* sheet = d.world.FindComponent<UI::PoiBehaviour>();
    sheet->showStationsNearby = true;
    sheet->Populate(UI::PoiBehaviourBase::Location::All);
    d.world.RunFor(1.0, kFrame);
  }
};

TEST_F(NearbyOnTheMap, ATapOnANearbyRowSelectsItsStationThroughTheRealMarkerAndTheRebuiltList) {
  // Every station unlocked, as after a walk through the tour.
  auto* content = d.world.FindComponent<Location::ContentManager>();
  // Changing the list is followed by a refresh of the marker states, so that the markers match it
  // before a row is tapped.
  content->UnlockedStationsList() = {1, 2, 3};
  content->UpdateStationMarkersStates(false);
  auto* list = d.world.FindComponent<UI::PoiStationsListComponent>();
  ASSERT_NE(list, nullptr) << "the nearby list is in the sheet";
  UI::PoiStationEntry* row = nullptr;
  // Rows are held weakly and may be gone or have no station, so both are checked before the ID is
  // compared.
  for (const auto& weak : list->StationEntries())
    if (UI::PoiStationEntry* e = weak.Get(); e && e->Station() && e->Station()->stationID == "002") row = e;
  ASSERT_NE(row, nullptr);
  auto* analytics = d.world.CreateNode("Analytics")->AddComponent<RecordingAnalytics>();
  // Registered only after the unlocking, so the recorder holds what the tap sends and not the
  // events of the start-up. The node in the world owns the component; the registration gets a weak
  // reference.
  General::IAnalytics::Register(d.world, analytics->Weak<General::IAnalytics>());
  const std::size_t from = Mark();
  Engine::PointerEventData data;
  // Calls the row's handler directly with default event data, so the outcome does not depend on
  // where the row lies on the screen.
  row->OnPointerClick(data);
  d.world.RunFor(1.0, kFrame);
  EXPECT_EQ(Current(), "002");
  // Exactly one, so both a lost event and one sent twice during the rebuild would fail.
  EXPECT_EQ(std::count(analytics->events.begin(), analytics->events.end(), "map_poi_nearby_station_selected 002"), 1)
      << "the tapped station, not what the rebuilt row shows";
  EXPECT_EQ(std::count(analytics->events.begin(), analytics->events.end(), "station_marker_selected_for_station 002"), 1);
  EXPECT_TRUE(SaidSince(from, "progress: current station 002"));
  EXPECT_TRUE(SaidSince(from, "station markers placed")) << "the touch rebuilt the markers";
  std::vector<std::string> shown;
  // Counts only rows active in the hierarchy, because the entries may include hidden ones.
  for (const auto& weak : list->StationEntries())
    if (UI::PoiStationEntry* e = weak.Get(); e && e->GetNode().ActiveInHierarchy()) shown.push_back(e->Station()->stationID);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "002"), 0) << "the list now leaves the current station out";
}

// Both cases make the same kind of tap and differ in whether the sheet may be shown; the zoom has
// to follow only in the second.
TEST_F(NearbyOnTheMap, TheMarkerZoomsOnTheUserOnlyWhenTheSheetWasShownForTheRowsTap) {
  auto* content = d.world.FindComponent<Location::ContentManager>();
  content->UnlockedStationsList() = {1, 2, 3};
  content->UpdateStationMarkersStates(false);
  auto* sheet = d.world.FindComponent<UI::PoiBehaviour>();
  // Looks the list up anew for each tap and returns right after the click. The click rebuilds the
  // list, so the loop must not go on over its entries. Returns false when no row has the station.
  auto tap = [&](const std::string& id) {
    auto* list = d.world.FindComponent<UI::PoiStationsListComponent>();
    for (const auto& weak : list->StationEntries())
      if (UI::PoiStationEntry* e = weak.Get(); e && e->Station() && e->Station()->stationID == id) {
        Engine::PointerEventData data;
        e->OnPointerClick(data);
        return true;
      }
    return false;
  };
  struct Case {
    const char* station;
    bool sheetRefuses;
  };
  // Each case needs its own station, because the list leaves out the current one: after the first
  // tap 002 is current and has no row, while 003 can still be tapped.
  for (const Case c : {Case{"002", true}, Case{"003", false}}) {
    SCOPED_TRACE(c.station);
    // Also keeps a late zoom line of the previous case from landing behind this case's mark.
    d.world.RunFor(3.0, kFrame);  // earlier animations have ended
    sheet->dontAllowShowing = c.sheetRefuses;
    const std::size_t from = Mark();
    ASSERT_TRUE(tap(c.station));
    d.world.RunFor(1.0, kFrame);
    EXPECT_EQ(Current(), c.station);
    // The expected value is the opposite of the refusal: for 002 the line must be missing, for 003
    // it must be there.
    EXPECT_EQ(SaidSince(from, "map: zooming on the user and the current station"), !c.sheetRefuses)
        << "a refused show is no show to zoom after";
    sheet->dontAllowShowing = false;
  }
}

}  // namespace
}  // namespace Mirvel::App
