// Station rows of the point-of-interest panel: the navigator block and its Go
// colour, the station row (distance, thumbnail, selection and drag), the
// pooled nearby-stations list, and the distance and description labels,
// against a scripted environment.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/StationRecord.h"
#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/ApplyColorTheming.h"
#include "ui/IPoiStationRowsEnvironment.h"
#include "ui/PoiDistanceDisplayComponent.h"
#include "ui/PoiNavigatorComponent.h"
#include "ui/PoiStationDescriptionComponent.h"
#include "ui/PoiStationEntry.h"
#include "ui/PoiStationsListComponent.h"

namespace Mirvel::UI {
namespace {

using StationPtr = std::shared_ptr<Data::StationRecord>;

// The id must begin with digits, because std::stoi throws otherwise: "001" gives the number 1
// while the string keeps its zeros. The title term becomes "station001.title".
StationPtr MakeStation(const std::string& id, double latitude = 0.0) {
  auto s = std::make_shared<Data::StationRecord>();
  s->stationID = id;
  s->stationIDInt = std::stoi(id);
  s->titleTerm = "station" + id + ".title";
  s->latitude = latitude;
  return s;
}

// Distances are metres of latitude difference, so tests read them off directly.
class FakeRowsEnv : public Engine::Component, public IPoiStationRowsEnvironment {
 public:
  StationPtr current;
  bool manual = false;
  std::vector<StationPtr> stations;
  std::optional<std::string> login;
  bool denied = false;
  bool started = true;
  double distanceToCurrent = 0.0;
  bool eca = false;
  bool cloudAnchors = false;
  std::optional<Data::GeoLocation> lastLocation = Data::GeoLocation{0.0, 0.0};
  // Ids of the stations that have a marker on the map. An empty set also makes HasStationMarkers
  // answer false.
  std::set<std::string> markers;
  std::vector<StationPtr> ordered;
  int orderedCalls = 0;
  std::vector<std::string> calls;
  // Pending thumbnail answers by station id, in request order.
  std::vector<std::pair<std::string, ThumbnailDone>> thumbnails;
  Engine::Event<> stationChanged;
  Engine::Event<> databaseChanged;
  Engine::Event<glm::dvec2> moved;

  StationPtr CurrentStation() const override { return current; }
  bool ManuallySelectedStation() const override { return manual; }
  std::vector<StationPtr> DatabaseStations() const override { return stations; }
  std::optional<std::string> DataRootLogin() const override { return login; }
  bool IsLocationPermissionDenied() const override { return denied; }
  bool LocationServiceStarted() const override { return started; }
  // The user stays at latitude 0, so a station's latitude is its distance: 30 gives 30 metres,
  // shown as "30 m". The difference is signed, so negative latitudes would give negative
  // distances.
  glm::dvec2 CurrentPosition() const override { return {0.0, 0.0}; }
  double DistanceToCurrentStation() const override { return distanceToCurrent; }
  bool IsUserCloseEnoughForECA() const override { return eca; }
  double GeoDistance(double latitude, double, double otherLatitude, double) const override {
    return otherLatitude - latitude;
  }
  std::string FormatDistance(double metres) const override { return std::to_string(static_cast<int>(metres)) + " m"; }
  bool UseCloudAnchors() const override { return cloudAnchors; }
  std::optional<Data::GeoLocation> LastUserLocationForClosestStations() const override { return lastLocation; }
  bool HasStationMarkers() const override { return !markers.empty(); }
  // The call is logged even when no marker has this id; only the return value tells the two cases
  // apart.
  bool SetActiveStationMarker(const std::string& id) override {
    calls.push_back("active marker " + id);
    return markers.count(id) != 0;
  }
  void UpdateMarkerDurationText(const std::string& id) override { calls.push_back("duration " + id); }
  // As the map's marker does: the touch makes the station current, and
  // the rows listening to that change rebuild at once.
  bool TouchStationMarker(const std::string& id) override {
    if (!markers.count(id)) return false;
    calls.push_back("touch " + id);
    // Touching the station that is already current raises nothing. Listeners run inside this loop,
    // so they must not change the stations vector.
    for (const StationPtr& s : stations)
      if (s->stationID == id && (!current || current->stationID != id)) {
        current = s;
        stationChanged.Raise();
      }
    return true;
  }
  // Returns the scripted list whole, whatever number is asked for, so any shortening seen in a
  // test is the caller's own work.
  std::vector<StationPtr> GetOrderedStations(int number) override {
    ++orderedCalls;
    calls.push_back("ordered " + std::to_string(number));
    return ordered;
  }
  void ShowPreviewedStation(StationPtr station) override { calls.push_back("gate " + station->stationID); }
  // The two flags are written without a separator: "show 10 125" means navigation bar only, not
  // upper only, offset 125.
  void ShowPanel(bool navOnly, bool upperOnly, float offset) override {
    calls.push_back("show " + std::to_string(navOnly) + std::to_string(upperOnly) + " " +
                    std::to_string(static_cast<int>(offset)));
  }
  void SendSelectStationFromNearbyListAnalytics(const Data::StationRecord& s) override {
    calls.push_back("analytics " + s.stationID);
  }
  // Nothing is answered here. The request waits until the test calls Answer, which lets a test
  // choose the delay and the order of the replies.
  void GetThumbnail(const StationPtr& station, ThumbnailDone done) override {
    thumbnails.emplace_back(station->stationID, std::move(done));
  }
  Engine::Event<>* CurrentStationChanged() override { return &stationChanged; }
  Engine::Event<>* DatabaseChanged() override { return &databaseChanged; }
  Engine::Event<glm::dvec2>* LocationChanged() override { return &moved; }

  // The index counts requests from the start of the test, and answered entries stay in place so
  // later indices do not shift. The callback is moved out first because it may request another
  // thumbnail and make the vector reallocate. An index with no request throws.
  void Answer(std::size_t index, Core::Results result, std::shared_ptr<Engine::Texture2D> texture) {
    auto done = std::move(thumbnails.at(index).second);
    done(result, std::move(texture));
  }
};

// Records what a row passes on to the scroll list.
class RecordingScroll : public Engine::ScrollRect {
 public:
  std::vector<std::string> seen;
  // None of the three handlers calls the base class, so the list records the events without
  // scrolling.
  void OnBeginDrag(Engine::PointerEventData&) override { seen.push_back("begin"); }
  void OnDrag(Engine::PointerEventData&) override { seen.push_back("drag"); }
  void OnEndDrag(Engine::PointerEventData&) override { seen.push_back("end"); }
};

// A station row: title, distance, thumbnail and spinner.
Engine::Template RowTemplate(std::shared_ptr<Engine::Texture2D> fallback) {
  // The function builds the parts of each new row, while the fallback texture is one object shared
  // by all rows, so tests can compare it by pointer.
  return {"StationRow", [fallback](Engine::World& world, Engine::Node& root) {
            root.AddComponent<Engine::RectTransform>();
            auto* entry = root.AddComponent<PoiStationEntry>();
            entry->stationTitle = world.CreateNode("Title", &root)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
            entry->distanceText =
                world.CreateNode("Distance", &root)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
            entry->thumbnailImage =
                world.CreateNode("Thumb", &root)->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
            Engine::Node* wheel = world.CreateNode("Spinner", &root);
            // Starts hidden, so a visible spinner in a test means the row turned it on.
            wheel->SetActive(false);
            entry->loadingWheel = wheel->Weak();
            entry->fallbackSprite = fallback;
          }};
}

struct RowsScene : ::testing::Test {
  // A power of two, exact in binary, so adding up frame times brings in no rounding error.
  static constexpr double kFrame = 1.0 / 64.0;
  Engine::World world;
  Engine::World::Scope scope{world};
  FakeRowsEnv* env = nullptr;
  std::shared_ptr<Engine::Texture2D> fallback = std::make_shared<Engine::Texture2D>(4, 4);
  Engine::Node* origin = nullptr;

  void SetUp() override {
    env = world.CreateNode("Env")->AddComponent<FakeRowsEnv>();
    IPoiStationRowsEnvironment::Register(world, env->Weak<IPoiStationRowsEnvironment>());
    origin = world.CreateNode("Origin");
    auto& terms = Platform::Localization::LocalizationManager::Of(world);
    std::string error;
    // Only station 001 has a title here, so the tests that compare title texts use that station. A
    // failed import ends the setup and prints the importer's error.
    ASSERT_TRUE(terms.AddSource("Terms").ImportCsv(
        "Key,Type,Desc,English [en],Deutsch [de]\r\n"
        "station001.title,Text,,Harbour,Hafen\r\n"
        "POI.Navigator.NearestStation,Text,,Nearest,Nächste\r\n"
        "POI.Navigator.SelectedStation,Text,,Selected,Gewählt\r\n"
        "LocationPermissionDenied.Title,Text,,No location,Kein Standort\r\n",
        Platform::Localization::TermMergeMode::Replace, error))
        << error;
    terms.UpdateSources();
    // Fixes the starting language, so the expected English texts do not depend on the machine's
    // settings.
    terms.SetCurrentLanguage("en");
  }

  void Run(double seconds) { world.RunFor(seconds, kFrame); }

  // Uses whatever origin points to at the moment, so a test can have the row created under another
  // parent by swapping it first.
  PoiStationEntry* NewRow() {
    return world.Instantiate(RowTemplate(fallback), origin)->GetComponent<PoiStationEntry>();
  }

  // The navigator with a header and a Go button; started on the next frame.
  struct Navigator {
    PoiNavigatorComponent* nav;
    Engine::Text* header;
    ApplyColorTheming* go;
  };
  Navigator MakeNavigator() {
    Navigator n{};
    // Children and references are set within one Build call, and the frame after it lets the
    // navigator start with all of them in place.
    world.Build([&] {
      Engine::Node* node = world.CreateNode("Navigator");
      n.nav = node->AddComponent<PoiNavigatorComponent>();
      n.header = world.CreateNode("Header", node)->AddComponent<Engine::Text>();
      Engine::Node* button = world.CreateNode("Go", node);
      button->AddComponent<Engine::Text>();
      n.go = button->AddComponent<ApplyColorTheming>();
      n.nav->header = n.header->Weak<Engine::Text>();
      n.nav->goButtonColorTheming = n.go->Weak<ApplyColorTheming>();
      n.nav->stationEntryTemplate = RowTemplate(fallback);
      n.nav->entryOrigin = origin->Weak();
    });
    Run(kFrame);
    return n;
  }

  // The latitudes give distances of 10, 20, 30 and 40 metres. Each call makes new records, so a
  // pointer kept from an earlier call no longer belongs to the database.
  void FourStations() {
    env->stations = {MakeStation("001", 10), MakeStation("002", 20), MakeStation("003", 30), MakeStation("004", 40)};
  }
};

TEST_F(RowsScene, NavigatorGoColourFollowsTheClosenessRule) {
  struct Case {
    const char* name;
    bool arStation;
    bool cloudAnchors;
    bool eca;
    double distance;
    const char* colour;
  };
  // A station without AR gets the active colour at any distance. With AR the limit is 200 metres,
  // exclusive: 199.9 is active and 200.0 is not. With cloud anchors the closeness flag decides
  // alone, so 5000 metres can be active and 10 metres inactive.
  const Case cases[] = {
      {"no AR, far", false, false, false, 5000.0, "SecondaryButtonBackgroundColor"},
      {"AR just inside", true, false, false, 199.9, "SecondaryButtonBackgroundColor"},
      {"AR at the limit", true, false, false, 200.0, "SecondaryButtonInactiveBGColor"},
      {"cloud anchors, close for them", true, true, true, 5000.0, "SecondaryButtonBackgroundColor"},
      {"cloud anchors, not close for them", true, true, false, 10.0, "SecondaryButtonInactiveBGColor"},
  };
  FourStations();
  env->current = env->stations[0];
  Navigator n = MakeNavigator();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is changed in place, without a station change, so the move event below is what
    // makes the navigator choose again.
    env->current->isARStation = c.arStation;
    env->cloudAnchors = c.cloudAnchors;
    env->eca = c.eca;
    env->distanceToCurrent = c.distance;
    env->moved.Raise(glm::dvec2(1.0, 2.0));
    EXPECT_EQ(n.go->colorName, c.colour);
  }
  // Configured names win; denied permission leaves the colour alone.
  n.nav->goButtonActiveColorName = "Go";
  n.nav->goButtonInactiveColorName = "Stop";
  // The last case left an AR station and cloud anchors on. With those switched off, 10 metres lies
  // under the 200-metre limit and the configured active name is used.
  env->distanceToCurrent = 10.0;
  env->cloudAnchors = false;
  env->moved.Raise(glm::dvec2(1.0, 2.0));
  EXPECT_EQ(n.go->colorName, "Go");
  env->denied = true;
  // With permission this distance would give "Stop"; keeping "Go" shows that the colour is not
  // chosen again while permission is denied.
  env->distanceToCurrent = 900.0;
  env->moved.Raise(glm::dvec2(1.0, 2.0));
  EXPECT_EQ(n.go->colorName, "Go");
}

TEST_F(RowsScene, NavigatorWithoutStationsCreatesNoRowAndFollowsNothing) {
  // A current station exists while the database is empty, so it is the empty database that keeps
  // the row away.
  env->current = MakeStation("001");
  Navigator n = MakeNavigator();
  EXPECT_EQ(n.nav->StationEntry(), nullptr);
  EXPECT_TRUE(origin->Children().empty());
  // Had the navigator subscribed, this event would have filled the header and asked for a marker.
  env->stationChanged.Raise();
  EXPECT_EQ(n.header->GetText(), "");
  EXPECT_TRUE(env->calls.empty());
}

TEST_F(RowsScene, NavigatorShowsTheCurrentStationAndFollowsItsChanges) {
  FourStations();
  env->current = env->stations[0];
  // The marker belongs to 002 while 001 is current. Markers exist, so the navigator tries to
  // activate one, but the attempt answers false.
  env->markers = {"002"};
  env->lastLocation = Data::GeoLocation{0.0, 0.0};
  Navigator n = MakeNavigator();
  PoiStationEntry* row = n.nav->StationEntry();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetNode().Parent(), origin);
  EXPECT_EQ(row->Station()->stationID, "001");
  EXPECT_EQ(row->stationTitle.Get()->GetText(), "Harbour");
  EXPECT_EQ(row->distanceText.Get()->GetText(), "10 m");
  EXPECT_EQ(n.header->GetText(), "Nearest");
  // A marker exists but none shows this station: no walking-time refresh.
  EXPECT_EQ(env->calls, std::vector<std::string>{"active marker 001"});

  env->current = env->stations[1];
  env->manual = true;
  env->stationChanged.Raise();
  EXPECT_EQ(row->Station()->stationID, "002");
  // Compares the term rather than the text; the translated text is checked after the language
  // switch.
  EXPECT_EQ(n.nav->HeaderTerm(), "POI.Navigator.SelectedStation");

  // A language switch re-sets the header and redraws the row.
  env->current = env->stations[0];
  env->stationChanged.Raise();
  Platform::Localization::LocalizationManager::Of(world).SetCurrentLanguage("de");
  EXPECT_EQ(n.header->GetText(), "Gewählt");
  EXPECT_EQ(row->stationTitle.Get()->GetText(), "Hafen");

  n.nav->OnGoButtonClicked();
  EXPECT_EQ(env->calls.back(), "gate 001");
}

TEST_F(RowsScene, NavigatorRefreshesTheMarkerOfTheCurrentStation) {
  FourStations();
  env->current = env->stations[2];
  // Here the current station has a marker, so activating it succeeds and the duration text
  // follows, for 003 alone.
  env->markers = {"001", "003"};
  MakeNavigator();
  EXPECT_EQ(env->calls, (std::vector<std::string>{"active marker 003", "duration 003"}));
}

TEST_F(RowsScene, RowDistanceTextFollowsPermissionAndKnownLocation) {
  struct Case {
    const char* name;
    bool denied;
    bool locationKnown;
    const char* text;
  };
  // Without a known location the old text is left alone, not cleared. Denied permission comes
  // first: its message appears although a location is known.
  const Case cases[] = {
      {"granted, located", false, true, "30 m"},
      {"granted, no location yet", false, false, "before"},
      {"denied", true, true, "No location"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env->denied = c.denied;
    env->lastLocation = c.locationKnown ? std::optional(Data::GeoLocation{0.0, 0.0}) : std::nullopt;
    // A new row for each case, so text from the case before cannot make the check pass.
    PoiStationEntry* row = NewRow();
    row->distanceText.Get()->SetText("before");
    row->SetStation(MakeStation("003", 30));
    EXPECT_EQ(row->distanceText.Get()->GetText(), c.text);
    // Holds in all three cases, even where the text itself was not touched.
    EXPECT_TRUE(row->distanceText.Get()->ResizeTextForBestFit());
  }
}

TEST_F(RowsScene, ThumbnailSpinnerShowsOnlyForSlowLoadsAndFailuresFallBack) {
  PoiStationEntry* row = NewRow();
  Engine::Node* spinner = row->loadingWheel.Get();
  Engine::RawImage* thumb = row->thumbnailImage.Get();
  auto texture = std::make_shared<Engine::Texture2D>(8, 4);

  row->SetStation(MakeStation("001"));
  // The answer arrives at 0.4 seconds and the check at 0.7, later than the 0.6 at which the second
  // load below shows its spinner. So the answer must also cancel a spinner that was still waiting
  // to appear.
  Run(0.4);
  env->Answer(0, Core::Results::Success, texture);
  Run(0.3);
  EXPECT_FALSE(spinner->ActiveSelf());
  EXPECT_EQ(thumb->Texture(), texture);
  EXPECT_EQ(thumb->Color(), glm::vec4(1.0f));

  row->SetStation(MakeStation("002"));
  // No answer yet after 0.6 seconds, so the spinner is due by now.
  Run(0.6);
  EXPECT_TRUE(spinner->ActiveSelf());
  // Index 1 is the request for 002. No frame runs before the checks, so the failure must hide the
  // spinner and set the half-transparent fallback at once.
  env->Answer(1, Core::Results::Failure, nullptr);
  EXPECT_FALSE(spinner->ActiveSelf());
  EXPECT_EQ(thumb->Texture(), fallback);
  EXPECT_EQ(thumb->Color(), glm::vec4(1.0f, 1.0f, 1.0f, 0.5f));
}

TEST_F(RowsScene, LateThumbnailOfAPreviousStationIsDropped) {
  PoiStationEntry* row = NewRow();
  auto late = std::make_shared<Engine::Texture2D>(8, 4);
  auto fresh = std::make_shared<Engine::Texture2D>(2, 2);
  row->SetStation(MakeStation("001"));
  row->SetStation(MakeStation("002"));
  // The replies come in reverse order: the one for 002 is shown, then the older one for 001 must
  // not replace it.
  env->Answer(1, Core::Results::Success, fresh);
  env->Answer(0, Core::Results::Success, late);
  EXPECT_EQ(row->thumbnailImage.Get()->Texture(), fresh);
  EXPECT_TRUE(world.GetLog().Contains("Station has changed while thumbnail was loading"));
  // A reply for a destroyed row is harmless.
  row->SetStation(MakeStation("003"));
  // Request 2 is still open when the row goes, so its callback runs without a row to write to.
  world.DestroyImmediate(&row->GetNode());
  env->Answer(2, Core::Results::Success, late);
}

TEST_F(RowsScene, TapSelectsTheStationButTheTapEndingADragDoesNot) {
  Engine::Node* list = world.CreateNode("List");
  auto* scroll = list->AddComponent<RecordingScroll>();
  Engine::Node* savedOrigin = origin;
  // Swapped for a moment so that NewRow places the row under the scroll list, where it can find
  // the list among its parents.
  origin = list;
  PoiStationEntry* row = NewRow();
  origin = savedOrigin;
  Run(kFrame);  // the row finds its scroll list when it starts
  env->markers = {"002"};
  row->SetStation(MakeStation("002"));
  Engine::PointerEventData data;

  // Release order of the event system: up, click, end of drag.
  row->OnBeginDrag(data);
  row->OnDrag(data);
  row->OnPointerUp(data);
  row->OnPointerClick(data);
  row->OnEndDrag(data);
  EXPECT_EQ(scroll->seen, (std::vector<std::string>{"begin", "drag", "end"}));
  EXPECT_TRUE(env->calls.empty());

  int clicks = 0;
  // Subscribed after the ignored click, so the count covers only the real tap.
  auto token = row->onPointerClick.Subscribe([&] { ++clicks; });
  // No time has passed since OnEndDrag, so that call must have cleared the drag flag itself. The
  // database is empty here, so the touch raises no station change and the log holds just the tap's
  // own three calls.
  row->OnPointerClick(data);
  EXPECT_EQ(env->calls, (std::vector<std::string>{"touch 002", "show 10 125", "analytics 002"}));
  EXPECT_EQ(clicks, 1);

  // Without a marker for the station nothing is selected.
  env->calls.clear();
  // The touch is refused before it is logged, and the row must then skip the panel and the
  // analytics as well.
  row->SetStation(MakeStation("004"));
  row->OnPointerClick(data);
  EXPECT_TRUE(env->calls.empty());
  token.Remove();
}

TEST_F(RowsScene, DragFlagClearsShortlyAfterRelease) {
  PoiStationEntry* row = NewRow();
  env->markers = {"001"};
  row->SetStation(MakeStation("001"));
  Engine::PointerEventData data;
  row->OnBeginDrag(data);
  // Leaving the row starts the delayed clearing of the flag; OnEndDrag is not called in this test.
  // After 0.1 seconds a click is still ignored, after 0.2 it selects.
  row->OnPointerExit(data);
  Run(0.1);
  row->OnPointerClick(data);
  EXPECT_TRUE(env->calls.empty());
  Run(0.1);
  EXPECT_FALSE(row->isDragging);
  row->OnPointerClick(data);
  EXPECT_EQ(env->calls.front(), "touch 001");
}

struct ListScene : RowsScene {
  PoiStationsListComponent* list = nullptr;

  void MakeList() {
    world.Build([&] {
      list = world.CreateNode("Nearby")->AddComponent<PoiStationsListComponent>();
      // The rows' parent moves below the list, so switching the list off hides the rows with it.
      origin->SetParent(&list->GetNode());
      list->StationEntryTemplate = RowTemplate(fallback);
      list->entryOrigin = origin->Weak();
    });
    Run(kFrame);
  }
  // The stations of the rows the visitor sees.
  std::vector<std::string> Shown() const {
    std::vector<std::string> ids;
    // Checks activity up the whole hierarchy, so rows under a switched-off list do not count.
    // Handles of destroyed rows are skipped.
    for (const auto& row : list->StationEntries())
      if (auto* e = row.Get(); e && e->GetNode().ActiveInHierarchy()) ids.push_back(e->Station()->stationID);
    return ids;
  }
};

TEST_F(ListScene, ShowsTheFirstOrderedStationsOtherThanTheCurrentOne) {
  struct Case {
    const char* name;
    int stations;
    const char* current;
    bool denied;
    std::vector<std::string> shown;
    bool listActive;
  };
  // The list looks at the first three ordered stations and leaves out the current one without
  // filling the gap: with 002 current it shows 001 and 003, not 004. A single station hides the
  // whole list, while denied permission leaves it active but without rows.
  const std::vector<Case> cases = {
      {"one station", 1, "009", false, {}, false},
      {"current among the first three", 4, "002", false, {"001", "003"}, true},
      {"current elsewhere", 4, "009", false, {"001", "002", "003"}, true},
      {"permission denied", 4, "009", true, {}, true},
  };
  FourStations();
  env->ordered = env->stations;
  MakeList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FourStations();
    // Only the database shrinks; the ordered list still holds four stations. The first case is
    // therefore hidden because of the database count.
    env->stations.resize(static_cast<std::size_t>(c.stations));
    // These records, the database's and the current one are separate objects with equal ids, so
    // the current station can be left out only by comparing ids, not pointers.
    env->ordered = {MakeStation("001"), MakeStation("002"), MakeStation("003"), MakeStation("004")};
    env->current = MakeStation(c.current);
    env->denied = c.denied;
    env->calls.clear();
    env->databaseChanged.Raise();
    EXPECT_EQ(Shown(), c.shown);
    // The first case switches the list off and the second expects it back on, so it has to keep
    // hearing database changes while inactive.
    EXPECT_EQ(list->GetNode().ActiveSelf(), c.listActive);
    // Checked only where an order is sure to be requested, because front() on an empty log is
    // undefined.
    if (c.stations >= 2) EXPECT_EQ(env->calls.front(), "ordered 4");
  }
}

TEST_F(ListScene, ARowTemplateWithoutAStationEntryLeavesNoRowsBehind) {
  FourStations();
  env->ordered = env->stations;
  env->current = MakeStation("009");
  // Built by hand because MakeList sets the normal row template. This one makes rows without a
  // PoiStationEntry.
  world.Build([&] {
    list = world.CreateNode("Nearby")->AddComponent<PoiStationsListComponent>();
    origin->SetParent(&list->GetNode());
    list->StationEntryTemplate = {"BareRow", [](Engine::World&, Engine::Node& root) {
                                    root.AddComponent<Engine::RectTransform>();
                                  }};
    list->entryOrigin = origin->Weak();
  });
  Run(kFrame);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(origin->Children().empty()) << "a row that can show no station is removed, not left as an empty line";
  // A rebuild tries the template again, so the cleanup has to work there as well as at the start.
  env->stationChanged.Raise();
  EXPECT_TRUE(origin->Children().empty());
}

TEST_F(ListScene, RebuildsReuseRowsAndGiveThemBackEmpty) {
  FourStations();
  env->ordered = env->stations;
  env->current = MakeStation("009");
  MakeList();
  ASSERT_EQ(Shown().size(), 3u);
  // Counts all rows created so far, pooled ones included, since a pooled row stays a child of the
  // origin.
  const std::size_t made = origin->Children().size();

  // With 001 current, two of the three rows are needed and the third goes to the pool.
  env->current = env->stations[0];
  env->stationChanged.Raise();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"002", "003"}));
  EXPECT_EQ(list->PooledCount(), 1u);
  env->current = MakeStation("009");
  env->stationChanged.Raise();
  // Three rows are shown again with no new child, so the third came out of the pool.
  EXPECT_EQ(origin->Children().size(), made);
  EXPECT_EQ(list->PooledCount(), 0u);

  // An empty order gives every row back, inactive and without a station.
  env->ordered.clear();
  env->databaseChanged.Raise();
  EXPECT_FALSE(list->GetNode().ActiveSelf());
  for (Engine::Node* child : origin->Children()) {
    EXPECT_FALSE(child->ActiveSelf());
    // A row handed back must drop its station, or it would keep the record alive and could act on
    // it later.
    EXPECT_EQ(child->GetComponent<PoiStationEntry>()->Station(), nullptr);
  }
}

TEST_F(ListScene, ATapOnARowSelectsItsStationAlthoughTheTouchRebuildsTheList) {
  FourStations();
  env->ordered = env->stations;
  // Station 004 lies outside the first three, so all three rows are shown and each can be tapped.
  env->current = env->stations[3];
  env->markers = {"001", "002", "003", "004"};
  MakeList();
  ASSERT_EQ(Shown(), (std::vector<std::string>{"001", "002", "003"}));
  // The row of 002; the touch makes 002 current, and the rebuild gives the
  // rows back and shows the others.
  PoiStationEntry* row = list->StationEntries()[1].Get();
  ASSERT_EQ(row->Station()->stationID, "002");
  env->calls.clear();
  Engine::PointerEventData data;
  // The touch changes the current station, and its event rebuilds the list before the click
  // handler goes on. The tapped row may be emptied or reused by then, so the handler has to
  // remember its station before the touch.
  row->OnPointerClick(data);
  EXPECT_EQ(env->current->stationID, "002");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"001", "003"})) << "the list was rebuilt during the tap";
  // "ordered 4" between the touch and the panel call proves that the rebuild took place in the
  // middle of the tap.
  const std::vector<std::string> expected = {"touch 002", "ordered 4", "show 10 125", "analytics 002"};
  EXPECT_EQ(env->calls, expected) << "the panel and analytics name the tapped station";
}

TEST_F(ListScene, PositionChangesRebuildAtMostEveryTenSecondsAndOnlyTheNewestRequest) {
  FourStations();
  env->ordered = env->stations;
  MakeList();
  // Starting the list already builds it, so later counts are compared with this value.
  const int afterStart = env->orderedCalls;

  Run(5.0);
  // About five seconds after the start, inside the ten-second limit, so the move is ignored. The
  // extra second gives a wrongly delayed rebuild time to show up.
  env->moved.Raise(glm::dvec2(1.0, 1.0));
  Run(1.0);
  EXPECT_EQ(env->orderedCalls, afterStart);

  // Brings the time since the start to about eleven seconds, so the next move is accepted.
  Run(5.0);
  env->moved.Raise(glm::dvec2(1.0, 1.0));
  env->moved.Raise(glm::dvec2(1.0, 1.0));  // throttled: the first set the time
  // An accepted move does not rebuild at once: nothing has happened after 0.2 seconds, and exactly
  // one rebuild after 0.3.
  Run(0.2);
  EXPECT_EQ(env->orderedCalls, afterStart);
  Run(0.1);
  EXPECT_EQ(env->orderedCalls, afterStart + 1);

  // Requests at 0, 0.05 and 0.2 seconds each come before the one ahead has fired, so each replaces
  // it. Only the last leads to a rebuild, making two since the start.
  list->InitCrushDuplicateCalls();
  Run(0.05);
  list->InitCrushDuplicateCalls();
  Run(0.15);
  list->InitCrushDuplicateCalls();
  Run(1.0);
  EXPECT_EQ(env->orderedCalls, afterStart + 2);

  // A debounced rebuild after the list is gone does nothing.
  list->InitCrushDuplicateCalls();
  // The request is still waiting when the list is destroyed. Its callback has to notice that, and
  // the count stays the same.
  world.Destroy(&list->GetNode());
  Run(1.0);
  EXPECT_EQ(env->orderedCalls, afterStart + 2);
}

TEST_F(RowsScene, DistanceLabelSpeaksOnlyWithStationLocationAndService) {
  struct Case {
    const char* name;
    bool station;
    bool located;
    bool started;
    std::vector<std::string> said;
  };
  // Each of the last three cases takes away one condition, and each alone is enough to keep the
  // label silent.
  const std::vector<Case> cases = {
      {"all there", true, true, true, {"40 m"}},
      {"no station", false, true, true, {}},
      {"no location", true, false, true, {}},
      {"service not started", true, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env->current = c.station ? MakeStation("004", 40) : nullptr;
    env->lastLocation = c.located ? std::optional(Data::GeoLocation{0.0, 0.0}) : std::nullopt;
    env->started = c.started;
    std::vector<std::string> said;
    auto* label = world.CreateNode("Distance")->AddComponent<PoiDistanceDisplayComponent>();
    // Subscribed after creation, so anything announced while the label was being added is not
    // recorded; SetDistance then asks for the text directly.
    auto token = label->onDistanceChanged.Subscribe([&](const std::string& text) { said.push_back(text); });
    label->SetDistance();
    EXPECT_EQ(said, c.said);
    // Removed at once, so that labels from earlier cases do not react to the events raised further
    // down.
    world.DestroyImmediate(&label->GetNode());
  }
  // While active it follows the station; once inactive it stops.
  env->current = MakeStation("004", 40);
  env->lastLocation = Data::GeoLocation{0.0, 0.0};
  env->started = true;
  std::vector<std::string> said;
  auto* label = world.CreateNode("Distance")->AddComponent<PoiDistanceDisplayComponent>();
  auto token = label->onDistanceChanged.Subscribe([&](const std::string& text) { said.push_back(text); });
  // Nothing calls SetDistance here, so the "20 m" must come from the label's own subscription to
  // station changes.
  env->current = MakeStation("002", 20);
  env->stationChanged.Raise();
  // The two events after this would each add an entry if the label still listened; the single
  // entry expected below shows that it does not.
  label->GetNode().SetActive(false);
  env->stationChanged.Raise();
  env->moved.Raise(glm::dvec2(0.0, 0.0));
  EXPECT_EQ(said, std::vector<std::string>{"20 m"});
}

TEST_F(RowsScene, DescriptionTermIsBuiltFromLoginAndStationId) {
  struct Case {
    std::optional<std::string> login;
    const char* term;
  };
  // The login and the station id are joined, with the id's zeros kept: "tour" and "007" give
  // "tour-station007.description". With no login at all, the text already in the label stays.
  const Case cases[] = {
      {"tour", "tour-station007.description"},
      {"", "-station007.description"},
      {std::nullopt, "unchanged"},
  };
  env->current = MakeStation("007");
  for (const Case& c : cases) {
    env->login = c.login;
    world.Build([&] {
      Engine::Node* node = world.CreateNode("Description");
      auto* text = node->AddComponent<Engine::Text>();
      text->SetText("unchanged");
      node->AddComponent<PoiStationDescriptionComponent>()->description = text->Weak<Engine::Text>();
    });
    // Each pass destroys its node at once, so the search can find only the component of this pass.
    auto* d = world.FindComponent<PoiStationDescriptionComponent>();
    // The loaded table has no such term, so the label shows the key itself.
    EXPECT_EQ(d->description.Get()->GetText(), c.term);
    world.DestroyImmediate(&d->GetNode());
  }
  // This component has no description label, and link handling works without one. Mail and phone
  // links are accepted, while the script link is refused.
  auto* d = world.CreateNode("Links")->AddComponent<PoiStationDescriptionComponent>();
  EXPECT_TRUE(d->OnLinkClicked("mailto:guide@example.org"));
  EXPECT_TRUE(d->OnLinkClicked("tel:+4930123"));
  EXPECT_FALSE(d->OnLinkClicked("javascript:alert(1)"));
}

}  // namespace
}  // namespace Mirvel::UI
