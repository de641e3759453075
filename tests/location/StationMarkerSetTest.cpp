// The station marker set: date windows, what is shown, the pool, labels, the
// overlap order, the ordering by distance, tags and pins, and the long press.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/SphereCollider.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ProjectConfiguration.h"
#include "location/CurrentLocationManager.h"
#include "location/StationDates.h"
#include "location/StationMarkerSet.h"
#include "platform/localization/Culture.h"

namespace Mirvel::Location {
namespace {

using Data::CalibrationMode;
using Data::StationRecord;
using Data::Tag;
using StationPtr = std::shared_ptr<StationRecord>;

// Stands in for the tour content the marker set talks to. It counts the calls it gets and changes
// no marker state itself, so a test can tell a state the set wrote on its own from one it
// delegated here.
class FakeContent : public Engine::Component, public IStationMarkerContent {
 public:
  StationPtr current;
  int stateUpdates = 0;
  int currentChanges = 0;
  bool manual = false;
  StationPtr CurrentStation() const override { return current; }
  void UpdateStationMarkersStates(bool) override { ++stateUpdates; }
  // As tour progress does: the change event when asked (the map rebuilds its markers on it).
  void SetCurrentStation(StationPtr station, bool invokeStationChangedEvent) override {
    // The new station is stored before the event goes out, so a handler that rebuilds the markers
    // already reads the new current station.
    current = std::move(station);
    ++currentChanges;
    if (invokeStationChangedEvent) changed.Raise();
  }
  bool ManuallySelectedStation() const override { return manual; }
  Engine::Event<>& OnCurrentStationChanged() override { return changed; }
  void SetCurrentScene(std::shared_ptr<Data::SceneRecord>, bool, bool) override {}
  Engine::Event<> changed;
};

// Stands in for the station editor. A test raises `listFilled` by hand, which lets it separate the
// request to show the organizer from the later opening of one station's detail view.
class FakeOrganizer : public Engine::Component, public IStationEditorOpener {
 public:
  bool open = false;
  int shows = 0;
  // Ids in the order they were opened; a station opened twice shows up twice, which is how a
  // handler that failed to unsubscribe would be noticed.
  std::vector<std::string> opened;
  Engine::Event<> listFilled;
  bool IsEditorOpen() const override { return open; }
  Engine::Event<>& OnInitializedItemList() override { return listFilled; }
  void OpenDetailViewForStation(const StationPtr& s) override { opened.push_back(s->stationID); }
  void ShowOrganizer(bool) override { ++shows; }
};

// One world with a single marker set wired to the fakes. The callbacks given to the set capture
// `this`, so a rig must stay where it was built and must not be copied or moved.
struct Rig {
  Engine::World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  std::vector<StationPtr> stations;
  // False makes the station callback return null, which the set treats differently from a list
  // that is present but empty.
  bool hasList = true;
  // The user's position. Tests mostly place stations due north of it by adding `North(metres)` to
  // the latitude, so the distance is the number of metres given.
  Data::GeoLocation user{48.0, 11.0};
  Engine::Node* parent = nullptr;
  Engine::Node* prefab = nullptr;
  FakeContent* content = nullptr;
  FakeOrganizer* organizer = nullptr;
  StationMarkerSet* set = nullptr;

  Rig() {
    // The published settings object is the one `settings` points to, so a test can change a field
    // later and the set sees it at its next rebuild.
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    // The persona is global to the process, not part of the world. Map access comes from it: with
    // a `NullPersona` in its place the set shows no markers.
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
    // A fixed noon keeps the date windows independent of the real clock; a window that starts in
    // 2099 therefore hides a station in all tests using this time.
    SetNow({2030, 5, 10, 12, 0, 0, 0});
    Engine::Node* fakes = world.CreateNode("Fakes");
    content = fakes->AddComponent<FakeContent>();
    organizer = fakes->AddComponent<FakeOrganizer>();
    prefab = world.CreateNode("MarkerTemplate");
    // The marker behaviour sits on a child of the template, not on its root. That is why the tests
    // reach the placed object, with its name, height and position, through `GetNode().Parent()`.
    Engine::Node* visual = world.CreateNode("Visual", prefab);
    visual->AddComponent<StationMarkerBehaviour>();
    visual->AddComponent<Engine::SphereCollider>()->radius = 1.0f;
    prefab->SetActive(false);
    Engine::Node* mapNode = world.CreateNode("Map");
    parent = world.CreateNode("StationMarkers", mapNode);
    set = mapNode->AddComponent<StationMarkerSet>();
    set->stationMarkersParent = parent->Weak();
    set->stationMarkerPrefab = prefab->Weak();
    // Evaluated at each call, so edits to `stations` or `hasList` between two rebuilds reach the
    // set without wiring it again.
    set->stations = [this] { return hasList ? &stations : nullptr; };
    set->contentManager = content->Weak<IStationMarkerContent>();
    set->stationOrganizer = organizer->Weak<IStationEditorOpener>();
    set->currentLocation = [this] { return user; };
    world.StepFrames(1);
  }
  // Clears the global persona so it doesn't leak into the next test. Two rigs should not overlap:
  // the one destroyed first would take the persona away from the other.
  ~Rig() { Data::UserManager::SetCurrentPersona(nullptr); }

  void SetNow(const Engine::DateTime& local) {
    world.GetClock().SetUtcOffsetMinutes(0);
    // The wall clock runs from its start value plus the time already elapsed, so that time is
    // subtracted first. After 2 s of world time the start is set 2000 ms early, and the clock then
    // reads exactly `local`.
    world.GetClock().SetWallClockStart(Engine::Clock::ToUnixMillis(local) -
                                       static_cast<std::int64_t>(world.GetClock().UnscaledTime() * 1000));
  }
  // Appends a station whose id follows from its list position: the first is "001", the tenth
  // "010". The returned pointer is the record in the list, so callers go on to set dates or pins
  // on it before the rebuild.
  StationPtr Add(double lat, double lon, std::vector<Tag> tags = {}, CalibrationMode mode = CalibrationMode::ImageMarker) {
    auto s = std::make_shared<StationRecord>();
    s->stationIDInt = static_cast<int>(stations.size()) + 1;
    s->stationID = (s->stationIDInt < 10 ? "00" : "0") + std::to_string(s->stationIDInt);
    s->latitude = lat;
    s->longitude = lon;
    s->tags = std::move(tags);
    s->calibrationMode = mode;
    stations.push_back(s);
    return s;
  }
  // Ids in the set's own marker order, which the tests expect to follow the station list rather
  // than distance or latitude.
  std::vector<std::string> MarkerIds() const {
    std::vector<std::string> ids;
    for (const auto& m : set->StationMarkers()) ids.push_back(m->StationId());
    return ids;
  }
  static std::vector<std::string> Ids(const StationList& list) {
    std::vector<std::string> ids;
    for (const auto& s : list) ids.push_back(s->stationID);
    return ids;
  }
};

// Metres north of a point, in degrees of latitude.
double North(double metres) { return metres / (CurrentLocationManager::kEarthRadius * 3.14159265358979323846 / 180.0); }

// ---- date windows ----

TEST(StationMarkerSetTest, DateWindowDecidesActiveAtEachRebuild) {
  struct Case {
    const char* from;
    const char* to;
    bool databaseActive;
    Engine::DateTime now;
    bool expectActive;
  };
  // Rows differ in the window, the database flag and the clock. The start is inclusive: 9:59 on
  // the first day is still hidden while 10:00 is shown. A database flag of false gives way to an
  // open window, and true gives way to a closed one.
  const Case cases[] = {
      {"2030/05/01 10:00", "2030/05/31 18:00", true, {2030, 4, 30, 23, 59}, false},
      {"2030/05/01 10:00", "2030/05/31 18:00", false, {2030, 5, 10, 12, 0}, true},
      {"2030/05/01 10:00", "2030/05/31 18:00", true, {2030, 6, 1, 0, 0}, false},
      {"2030-05-01T10:00:00", "2030-05-31T18:00:00", true, {2030, 5, 1, 9, 59}, false},
      {"2030-05-01T10:00:00", "2030-05-31T18:00:00", true, {2030, 5, 1, 10, 0}, true},
      {"2030-05-01T10:00:00", "2030-05-31T18:00:00", true, {2030, 5, 31, 18, 1}, false},
      {"", "2020/01/01", true, {2030, 5, 10, 12, 0}, true},          // empty from: the to-date is not looked at
      {"2020/01/01", "", false, {2030, 5, 10, 12, 0}, true},         // a past from-date overrides the database
      {"next spring", "", true, {2030, 5, 10, 12, 0}, true},         // unparsable: no limit
      {"2020/01/01", "whenever", true, {2030, 5, 10, 12, 0}, true},  // unparsable to-date: no limit
      {"", "", false, {2030, 5, 10, 12, 0}, false},                  // no window: the database's value stays
      {"", "", true, {2030, 5, 10, 12, 0}, true},
  };
  for (const Case& c : cases) {
    // A new rig for each row, because a rebuild writes its verdict into the record's `active`
    // field and would otherwise hand it on as the next row's database value.
    Rig rig;
    auto s = rig.Add(48.0, 11.0);
    s->fromDateTime = c.from;
    s->toDateTime = c.to;
    s->active = c.databaseActive;
    // The window is judged while the markers are created, so the clock has to be moved before the
    // rebuild.
    rig.SetNow(c.now);
    rig.set->CreateStationMarkers();
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
    EXPECT_EQ(s->active, c.expectActive);
    EXPECT_EQ(rig.set->StationMarkers().size(), c.expectActive ? 1u : 0u);
  }
}

// One record goes through all three times. The first rebuild writes false into `active`, and the
// second must still turn it back to true, so an earlier verdict may not stick while a window
// exists.
TEST(StationMarkerSetTest, StationBecomesActiveAndInactiveAsTheClockPassesItsWindow) {
  Rig rig;
  auto s = rig.Add(48.0, 11.0);
  s->fromDateTime = "2030/05/01 10:00";
  s->toDateTime = "2030/05/31 18:00";
  const std::pair<Engine::DateTime, bool> steps[] = {
      {{2030, 4, 1, 0, 0}, false}, {{2030, 5, 10, 0, 0}, true}, {{2030, 6, 1, 0, 0}, false}};
  for (const auto& [now, active] : steps) {
    rig.SetNow(now);
    rig.set->CreateStationMarkers();
    EXPECT_EQ(s->active, active);
    EXPECT_EQ(rig.set->StationMarkers().size(), active ? 1u : 0u);
  }
}

TEST(StationMarkerSetTest, DatesParseAsIsoThenSlashedThenCulture) {
  const auto en = Platform::Localization::Culture::ForLanguageCode("en", "en");
  const auto de = Platform::Localization::Culture::ForLanguageCode("de", "en");
  struct Case {
    const char* text;
    const Platform::Localization::Culture* culture;
    // Minutes that local time is ahead of UTC, used to turn a text with a zone into local time:
    // 23:30Z with 120 gives 01:30 on the next day, and 10:00+02:00 with 0 gives 08:00.
    int offsetMinutes;
    bool parses;
    Engine::DateTime expect;
  };
  // The culture matters only once the ISO and slashed year-first forms have not matched: the
  // padded "2030/05/01 10:00:05" parses under German too, while "01.05.2030" parses in German and
  // fails in English. Impossible dates such as 29 February 2030 are refused, not rolled over to
  // the next month.
  const Case cases[] = {
      {"2030-05-01", &en, 0, true, {2030, 5, 1, 0, 0, 0}},
      {"2030-05-01T10:15:30", &en, 0, true, {2030, 5, 1, 10, 15, 30}},
      {"2030-05-01T10:15:30.250", &en, 0, true, {2030, 5, 1, 10, 15, 30, 250}},
      {"2030-05-01T23:30:00Z", &en, 120, true, {2030, 5, 2, 1, 30, 0}},       // UTC to local
      {"2030-05-01T10:00:00+02:00", &en, 0, true, {2030, 5, 1, 8, 0, 0}},     // offset to local
      {"2030-05-01T10-00-00Z", &en, 60, true, {2030, 5, 1, 11, 0, 0}},        // the database's timestamp form
      {"2030/05/01", &en, 0, true, {2030, 5, 1, 0, 0, 0}},
      {"2030/5/1 10:00", &en, 0, true, {2030, 5, 1, 10, 0, 0}},
      {"  2030/05/01 10:00:05 ", &de, 0, true, {2030, 5, 1, 10, 0, 5}},
      {"5/1/2030", &en, 0, true, {2030, 5, 1, 0, 0, 0}},                      // month first in English
      {"5/1/2030 18:00", &en, 0, true, {2030, 5, 1, 18, 0, 0}},
      {"01.05.2030", &de, 0, true, {2030, 5, 1, 0, 0, 0}},                    // day first in German
      {"01.05.2030", &en, 0, false, {}},
      {"31/12/2030", &en, 0, false, {}},                                      // month 31
      {"2030-02-29", &en, 0, false, {}},                                      // no leap year
      {"2028-02-29", &en, 0, true, {2028, 2, 29, 0, 0, 0}},
      {"2030-05-01T25:00", &en, 0, false, {}},
      {"2030-05-01 junk", &en, 0, false, {}},
      {"", &en, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = StationDates::Parse(c.text, *c.culture, c.offsetMinutes);
    // A wrong verdict here ends the whole test, so later rows are not run; a wrong value in the
    // next check only marks its row as failed.
    ASSERT_EQ(parsed.has_value(), c.parses);
    if (parsed) EXPECT_EQ(StationDates::Compare(*parsed, c.expect), 0);
  }
}

// ---- what is shown ----

TEST(StationMarkerSetTest, DisplayTypeFiltersMarkersAndOrdering) {
  struct Case {
    StationDisplayType type;
    std::vector<std::string> shown;
  };
  const Case cases[] = {{StationDisplayType::All, {"001", "002", "003"}},
                        {StationDisplayType::HomeMode, {"002"}},
                        {StationDisplayType::OnSite, {"001", "003"}}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Add(48.001, 11.0);
    rig.Add(48.002, 11.0, {Tag::HomeMode}, CalibrationMode::FreePlacement);
    rig.Add(48.003, 11.0, {}, CalibrationMode::Geospatial);
    // The filter takes effect while markers are built, so it has to be set before the rebuild.
    rig.set->SetStationDisplayType(c.type);
    rig.set->CreateStationMarkers();
    EXPECT_EQ(rig.MarkerIds(), c.shown);
    // Ten is more than the three stations, so only the filter can shorten the result. The stations
    // lie at 0.001, 0.002 and 0.003 degrees north, which makes nearest-first agree with the list
    // order.
    EXPECT_EQ(Rig::Ids(rig.set->GetOrderedStations(10)), c.shown);
  }
}

// Losing map access empties the shown markers but is still a complete rebuild: the object is
// pooled for later use, the states are refreshed and the created event is raised, so listeners
// don't miss the change.
TEST(StationMarkerSetTest, WithoutMapAccessNoMarkersButStatesAndEvent) {
  Rig rig;
  rig.Add(48.0, 11.0);
  int events = 0;
  auto token = rig.set->OnStationMarkersCreated().Subscribe([&] { ++events; });
  rig.set->CreateStationMarkers();
  ASSERT_EQ(rig.set->StationMarkers().size(), 1u);
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::NullPersona>());
  rig.set->CreateStationMarkers();
  EXPECT_TRUE(rig.set->StationMarkers().empty());
  EXPECT_EQ(rig.set->PooledCount(), 1u);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(rig.content->stateUpdates, 2);
}

// A null list and an empty list both leave no markers, but only the empty one counts as a finished
// build. The null case releases the markers and stops before the state update and the event.
TEST(StationMarkerSetTest, NoStationListReleasesWithoutEventEmptyListRaises) {
  Rig rig;
  rig.Add(48.0, 11.0);
  int events = 0;
  auto token = rig.set->OnStationMarkersCreated().Subscribe([&] { ++events; });
  rig.set->CreateStationMarkers();
  rig.hasList = false;
  rig.set->CreateStationMarkers();
  EXPECT_TRUE(rig.set->StationMarkers().empty());
  EXPECT_EQ(events, 1);
  EXPECT_EQ(rig.content->stateUpdates, 1);
  // Asking for an order without a list must give an empty result rather than fail.
  EXPECT_TRUE(rig.set->GetOrderedStations(3).empty());
  rig.hasList = true;
  rig.stations.clear();
  rig.set->CreateStationMarkers();
  EXPECT_EQ(events, 2);
}

// When a copy of the template has no marker behaviour, the set must neither list it nor pool it. A
// pooled one would come back at each later rebuild without being usable.
TEST(StationMarkerSetTest, TemplateWithoutMarkerGivesNoMarkerAndLeavesNothingOnTheMap) {
  Rig rig;
  rig.Add(48.0, 11.0);
  rig.prefab->Child(0)->AddComponent<Engine::SphereCollider>();  // unrelated component
  // Removed at once, not at the end of the frame, because the rebuild on the next line already
  // copies the template.
  rig.world.DestroyImmediate(rig.prefab->Child(0)->GetComponent<StationMarkerBehaviour>());
  rig.set->CreateStationMarkers();
  EXPECT_TRUE(rig.set->StationMarkers().empty());
  EXPECT_EQ(rig.set->PooledCount(), 0u);
  // A frame passes before the children are counted, so that a rejected copy queued for destruction
  // is really gone.
  rig.world.StepFrames(1);
  EXPECT_EQ(rig.parent->ChildCount(), 0u);
}

// ---- pool ----

TEST(StationMarkerSetTest, RebuildReusesPooledObjects) {
  Rig rig;
  for (int i = 0; i < 3; ++i) rig.Add(48.0 + i * 0.01, 11.0);
  rig.set->CreateStationMarkers();
  std::vector<Engine::NodeId> first;
  // The id of the parent node identifies the pooled object. Both id lists are sorted before
  // comparing, since this test asks only that the same three objects come back, not which station
  // gets which.
  for (const auto& m : rig.set->StationMarkers()) first.push_back(m->GetNode().Parent()->Id());
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(rig.parent->ChildCount(), 3u);

  rig.set->CreateStationMarkers();
  std::vector<Engine::NodeId> second;
  for (const auto& m : rig.set->StationMarkers()) second.push_back(m->GetNode().Parent()->Id());
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);  // the same three objects, none made anew
  EXPECT_EQ(rig.set->PooledCount(), 0u);

  // Hides the second station from the next rebuild on, which leaves two objects placed and one
  // spare.
  rig.stations[1]->fromDateTime = "2099/01/01";
  rig.set->CreateStationMarkers();
  EXPECT_EQ(rig.set->StationMarkers().size(), 2u);
  EXPECT_EQ(rig.set->PooledCount(), 1u);  // parked, inactive, under the map
  EXPECT_EQ(rig.parent->ChildCount(), 2u);
  EXPECT_TRUE(rig.set->StationMarkers()[0]->shouldUpdateMarker == false);  // a new placement starts clean
}

// Which object each station gets when the database changes between two
// rebuilds: a station still shown keeps its own, whatever its new place; a
// hidden one's object goes to the first new station; a record listed twice
// gets a second marker, and a repeated id takes the first one's number.
TEST(StationMarkerSetTest, ARebuildKeepsEachShownStationsObjectAndFollowsTheDatabase) {
  Rig rig;
  const StationPtr a = rig.Add(48.0, 11.0), b = rig.Add(48.1, 11.0), c = rig.Add(48.2, 11.0), d = rig.Add(48.3, 11.0);
  rig.set->CreateStationMarkers();
  // Finds the object of the first marker with the given id, or 0 if there is none. It is used only
  // before the list is edited, while the ids are still unique.
  auto objectOf = [&rig](const std::string& id) -> Engine::NodeId {
    for (const auto& m : rig.set->StationMarkers())
      if (m->StationId() == id) return m->GetNode().Parent()->Id();
    return 0;
  };
  const Engine::NodeId objectA = objectOf("001"), objectB = objectOf("002"), objectC = objectOf("003"),
                       objectD = objectOf("004");

  b->fromDateTime = "2099/01/01";
  // The copy shares all of A's data but is a different record, and with its own id it counts as a
  // new station that has no object yet.
  StationPtr e = std::make_shared<StationRecord>(*a);
  e->stationID = "005";
  e->stationIDInt = 5;
  StationPtr sameIdAsA = std::make_shared<StationRecord>(*a);
  // Positions from 1 are d, a, b, c, e, c again, and the copy with A's id. Of these only b is
  // hidden, so six markers are expected from seven entries.
  rig.stations = {d, a, b, c, e, c, sameIdAsA};
  rig.set->CreateStationMarkers();

  EXPECT_EQ(rig.MarkerIds(), (std::vector<std::string>{"004", "001", "003", "005", "003", "001"}));
  std::vector<std::string> names;
  std::vector<int> numbers;
  std::vector<Engine::NodeId> objects;
  for (const auto& m : rig.set->StationMarkers()) {
    names.push_back(m->GetNode().Parent()->Name());
    numbers.push_back(m->stationNumber);
    objects.push_back(m->GetNode().Parent()->Id());
  }
  // Numbers are list positions, so hidden b leaves a gap at 3. The second c takes 4 from its first
  // entry instead of 6, and the copy with A's id takes 2 instead of 7.
  EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "4", "5", "4", "2"}));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 4, 5, 4, 2}));
  EXPECT_EQ(objects[0], objectD);
  EXPECT_EQ(objects[1], objectA);
  EXPECT_EQ(objects[2], objectC);
  EXPECT_EQ(objects[3], objectB) << "the hidden station's object, from the pool";
  std::vector<Engine::NodeId> distinct = objects;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "one object per marker";
  // The first build made four objects. Three stay with their stations, B's goes to "005", and two
  // more are made for the repeated entries, so six are placed and none is left over.
  EXPECT_EQ(rig.set->PooledCount(), 0u);
  EXPECT_EQ(rig.parent->ChildCount(), 6u);
}

// A rebuild carries what it learnt of the list over to the next one. Records
// are edited in place, replaced and moved between two rebuilds; each time
// the second rebuild must give what a first build on the edited tour gives,
// and a record still shown keeps the object it had.
TEST(StationMarkerSetTest, ARebuildAfterTheRecordsChangedMatchesAFirstBuild) {
  // The visible outcome of a build in a form that can be compared between two worlds. Node ids are
  // left out because they mean something only within one world.
  struct Shown {
    std::vector<std::string> ids, names, labels;
    std::vector<int> numbers;
    std::vector<float> heights;
    bool operator==(const Shown&) const = default;
  };
  auto shown = [](const StationMarkerSet& set) {
    Shown out;
    for (const auto& m : set.StationMarkers()) {
      out.ids.push_back(m->StationId());
      out.names.push_back(m->GetNode().Parent()->Name());
      out.labels.push_back(m->titleTerm);
      out.numbers.push_back(m->stationNumber);
      out.heights.push_back(m->GetNode().Parent()->LocalPosition().y);
    }
    return out;
  };
  struct Case {
    const char* what;
    std::function<void(Rig&)> edit;
    // False for the row that points a marker at another station: the link from record to object is
    // then broken by the edit itself, so only the visible outcome is compared.
    bool keepsObjects = true;
  };
  const std::vector<Case> cases{
      {"nothing", [](Rig&) {}},
      {"an id made an earlier one's", [](Rig& r) { r.stations[2]->stationID = "001"; }},
      {"a repeated id made unique", [](Rig& r) { r.stations[3]->stationID = "099"; }},
      {"a station moved south of all", [](Rig& r) { r.stations[1]->latitude = 39.0; }},
      {"a record replaced by a copy", [](Rig& r) { r.stations[2] = std::make_shared<StationRecord>(*r.stations[2]); }},
      {"two entries swapped", [](Rig& r) { std::swap(r.stations[0], r.stations[3]); }},
      {"a record listed twice", [](Rig& r) { r.stations.push_back(r.stations[1]); }},
      {"an entry removed", [](Rig& r) { r.stations.erase(r.stations.begin() + 1); }},
      {"a station hidden by its window", [](Rig& r) { r.stations[2]->fromDateTime = "2099/01/01"; }},
      {"a marker given another station",
       [](Rig& r) { r.set->StationMarkers()[0]->station = r.stations[2]; }, false},
  };
  // Each row builds, edits and rebuilds in one rig, then builds once in a new rig from the same
  // edited records. Anything the set wrongly remembers from before the edit shows up as a
  // difference between the two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StationPtr> edited;
    StationPtr current;
    Shown rebuilt;
    {
      // This rig lives in its own block so that its destructor, which clears the global persona,
      // has run before the second rig sets it again.
      Rig rig;
      rig.settings->showTourProgressOnMarkers = true;
      // `(i * 3) % 5` gives 0, 3, 1, 4, 2, so the latitudes are 40.0, 40.3, 40.1, 40.4 and 40.2.
      // List order and south-to-north order differ, and a height taken from the wrong order would
      // be noticed.
      for (int i = 0; i < 5; ++i) rig.Add(40.0 + 0.1 * ((i * 3) % 5), 11.0);
      // The fourth station repeats the second one's id, so the edits also run against a list where
      // two entries share a number.
      rig.stations[3]->stationID = "002";
      current = rig.content->current = rig.stations[4];
      rig.set->CreateStationMarkers();
      // The raw record pointers serve only as identities and are never dereferenced, since an edit
      // may drop the last owner of a record.
      std::vector<std::pair<const StationRecord*, Engine::NodeId>> before;
      for (const auto& m : rig.set->StationMarkers()) before.emplace_back(m->station.get(), m->GetNode().Parent()->Id());
      c.edit(rig);
      rig.set->CreateStationMarkers();
      rebuilt = shown(*rig.set);
      if (c.keepsObjects)
        for (const auto& [record, object] : before) {
          const auto& markers = rig.set->StationMarkers();
          // Matches by record, not by id, as ids repeat here. For a record listed twice this finds
          // its first marker, and that one must have kept the old object.
          auto it = std::find_if(markers.begin(), markers.end(), [record](const auto& m) { return m->station.get() == record; });
          if (it != markers.end()) EXPECT_EQ((*it)->GetNode().Parent()->Id(), object) << (*it)->StationId();
        }
      // Copies the pointers, not the records, so the second rig sees the very same edited stations
      // and `current` still refers to one of them.
      edited = rig.stations;
    }
    Rig fresh;
    fresh.settings->showTourProgressOnMarkers = true;
    fresh.stations = edited;
    fresh.content->current = current;
    fresh.set->CreateStationMarkers();
    const Shown first = shown(*fresh.set);
    // Compared field by field so that a failure says which part of the build went stale.
    EXPECT_EQ(rebuilt.ids, first.ids);
    EXPECT_EQ(rebuilt.names, first.names);
    EXPECT_EQ(rebuilt.numbers, first.numbers);
    EXPECT_EQ(rebuilt.labels, first.labels);
    EXPECT_EQ(rebuilt.heights, first.heights);
  }
}

TEST(StationMarkerSetTest, PlacedObjectIsNamedAndPlacedUnderParent) {
  Rig rig;
  // A hidden station in front makes the list position (2) differ from the marker's index (0), so a
  // number counted over the shown markers alone would fail.
  rig.Add(48.0, 11.0)->fromDateTime = "2099/01/01";
  // More digits than a float can hold, so the exact comparison below fails if a coordinate is
  // narrowed anywhere on its way to the marker.
  auto s = rig.Add(48.12345678912, 11.98765432198);
  rig.set->CreateStationMarkers();
  ASSERT_EQ(rig.set->StationMarkers().size(), 1u);
  StationMarkerBehaviour* marker = rig.set->StationMarkers()[0].Get();
  Engine::Node* object = marker->GetNode().Parent();
  EXPECT_EQ(object->Name(), "2");  // 1-based database position
  EXPECT_EQ(object->Parent(), rig.parent);
  EXPECT_TRUE(object->ActiveInHierarchy());
  EXPECT_EQ(marker->stationNumber, 2);
  EXPECT_EQ(marker->stationMarkerLocation.x, s->latitude);  // no float on the way
  EXPECT_EQ(marker->stationMarkerLocation.y, s->longitude);
  EXPECT_NEAR(object->LocalEulerAngles().x, 90.0f, 1e-3f);
}

TEST(StationMarkerSetTest, KelverdunePoolsObjectsPlacedInTheScene) {
  Rig rig;
  // Set after the rig has already run its first frame, so the scene objects have to be collected
  // during the rebuild, not at start-up.
  rig.settings->projectName = "Kelverdune";
  // A usable object in the shape of the template, already lying under the marker parent before the
  // set has built anything.
  rig.world.Instantiate(*rig.prefab, rig.parent)->SetActive(true);
  rig.world.CreateNode("Decoration", rig.parent)->SetActive(false);
  rig.Add(48.0, 11.0);
  rig.set->CreateStationMarkers();
  // Both scene objects went to the pool: the marker is reused for the
  // station, the decoration (no marker) is discarded rather than placed.
  EXPECT_EQ(rig.parent->ChildCount(), 1u);
  ASSERT_EQ(rig.set->StationMarkers().size(), 1u);
  EXPECT_EQ(rig.set->PooledCount(), 0u);
  rig.world.StepFrames(1);
  EXPECT_EQ(rig.world.FindNode("Decoration"), nullptr);
}

// ---- labels and overlap ----

TEST(StationMarkerSetTest, TourProgressLabels) {
  Rig rig;
  // Turns on the progress labels. They depend on the place in the tour: the first and last markers
  // get their own terms and the ones between share the "next" term.
  rig.settings->showTourProgressOnMarkers = true;
  for (int i = 0; i < 4; ++i) rig.Add(48.0 + i * 0.01, 11.0);
  rig.set->CreateStationMarkers();
  std::vector<std::string> labels;
  for (const auto& m : rig.set->StationMarkers()) labels.push_back(m->titleTerm);
  EXPECT_EQ(labels, (std::vector<std::string>{"stationMarkerLabelFirst", "stationMarkerLabelNext",
                                               "stationMarkerLabelNext", "stationMarkerLabelLast"}));
  EXPECT_TRUE(rig.set->StationMarkers()[0]->isFirstStation);
  EXPECT_FALSE(rig.set->StationMarkers()[1]->isFirstStation);

  // Station titles instead: no progress labels and no first flag.
  rig.settings->showStationTitlesOnMarkers = true;
  // The progress setting is still on, so this shows that titles win over progress labels. Pooled
  // markers are reused here, so the old term and first flag must be cleared, not merely left
  // unset.
  rig.set->CreateStationMarkers();
  for (const auto& m : rig.set->StationMarkers()) {
    EXPECT_TRUE(m->titleTerm.empty());
    EXPECT_FALSE(m->isFirstStation);
  }
}

TEST(StationMarkerSetTest, OverlapPutsSouthernMarkersAboveAndCurrentOnTop) {
  // -1 stands for no current station; 0 to 2 make each station current in turn, including the one
  // that is already highest.
  for (int current = -1; current < 3; ++current) {
    Rig rig;
    rig.Add(40.3, 11.0);
    rig.Add(40.1, 11.0);
    rig.Add(40.2, 11.0);
    if (current >= 0) rig.content->current = rig.stations[current];
    rig.set->CreateStationMarkers();
    std::vector<float> heights;
    for (const auto& m : rig.set->StationMarkers()) heights.push_back(m->GetNode().Parent()->LocalPosition().y);
    // Height is the rank from the north times 0.5: 40.3 gets 0, 40.2 gets 0.5 and 40.1 gets 1.0. A
    // current station is lifted to 2.0 while the others keep their heights.
    std::vector<float> expect{0.0f, 1.0f, 0.5f};  // 40.3 lowest, 40.1 highest
    if (current >= 0) expect[current] = 2.0f;     // (3 markers + 1) x 0.5
    SCOPED_TRACE(current);
    // Exact equality works because multiples of 0.5 have exact float values.
    EXPECT_EQ(heights, expect);
  }
}

// ---- ordering ----

TEST(StationMarkerSetTest, OrderingTable) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> build;
    // How many nearest stations are asked for. Pinned ones are added to these, so the result can
    // be longer than this number.
    int number;
    std::vector<std::string> expect;
    bool far;
  };
  // In the seven-station row the distances fall from 700 m to 100 m. The two nearest are "007" and
  // "006"; "007" is already listed as pinned, so only "006" follows the three pins. In the tag
  // rows the closest on-site station is 1500 m away (far) or 600 m away (near), which selects the
  // tag order; within a group the nearer station comes first.
  const Case cases[] = {
      {"nearest first",
       [](Rig& r) {
         r.Add(48.0 + North(300), 11.0);
         r.Add(48.0 + North(100), 11.0);
         r.Add(48.0 + North(200), 11.0);
       },
       2, {"002", "003"}, false},
      {"same place keeps database order",
       [](Rig& r) {
         r.Add(48.0 + North(50), 11.0);
         r.Add(48.0 + North(50), 11.0);
       },
       5, {"001", "002"}, false},
      {"pinned far away still first, beyond the number",
       [](Rig& r) {
         r.Add(48.0 + North(10), 11.0);
         r.Add(48.0 + North(5000), 11.0)->isPinned = true;
       },
       1, {"002", "001"}, false},
      {"pinned by database order",
       [](Rig& r) {
         for (int i = 0; i < 7; ++i) r.Add(48.0 + North(100.0 * (7 - i)), 11.0);
         r.stations[3]->isPinned = r.stations[0]->isPinned = r.stations[6]->isPinned = true;
       },
       2, {"001", "004", "007", "006"}, false},
      {"far from on-site: single-tag free placement first",
       [](Rig& r) {
         r.Add(48.0 + North(1500), 11.0, {Tag::OnSite});
         r.Add(48.0 + North(3000), 11.0, {Tag::HomeMode}, CalibrationMode::FreePlacement);
         r.Add(48.0 + North(2000), 11.0, {Tag::HomeMode, Tag::OnSite}, CalibrationMode::FreePlacement);
         r.Add(48.0 + North(2500), 11.0, {}, CalibrationMode::FreePlacement);
         r.Add(48.0 + North(100), 11.0);
       },
       5, {"002", "003", "004", "005", "001"}, true},
      {"near on-site: only-on-site first",
       [](Rig& r) {
         r.Add(48.0 + North(800), 11.0, {Tag::OnSite});
         r.Add(48.0 + North(50), 11.0, {Tag::HomeMode}, CalibrationMode::FreePlacement);
         r.Add(48.0 + North(600), 11.0, {Tag::HomeMode, Tag::OnSite});
         r.Add(48.0 + North(900), 11.0, {Tag::OnSite});
         r.Add(48.0 + North(10), 11.0);
       },
       5, {"001", "004", "003", "005", "002"}, false},
      {"threshold from configuration",
       [](Rig& r) {
         r.settings->minPreferredDistanceForAnchoredPlacementInMeters = 500.0f;
         r.Add(48.0 + North(800), 11.0, {Tag::OnSite});
         r.Add(48.0 + North(900), 11.0, {Tag::HomeMode}, CalibrationMode::FreePlacement);
       },
       5, {"002", "001"}, true},
      {"inactive stations have no marker and take no part",
       [](Rig& r) {
         r.Add(48.0 + North(10), 11.0)->fromDateTime = "2099/01/01";
         r.Add(48.0 + North(20), 11.0);
       },
       5, {"002"}, false},
      {"zero asked", [](Rig& r) { r.Add(48.0, 11.0)->isPinned = true; }, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Starts as the opposite of the expected value, so a call that never writes the flag cannot
    // pass.
    rig.set->isUserFarAwayToClosestTaggedStation = !c.far;  // must be rewritten
    c.build(rig);
    rig.set->CreateStationMarkers();
    EXPECT_EQ(Rig::Ids(rig.set->GetOrderedStations(c.number)), c.expect);
    // When zero stations are asked for, only the empty result is checked; the flag and the
    // remembered position are left open.
    if (c.number > 0) {
      EXPECT_EQ(rig.set->IsUserFarAwayToClosestTaggedStation(), c.far);
      EXPECT_EQ(rig.set->LastUserLocationForClosestStations().latitude, rig.user.latitude);
    }
  }
}

// A pin beats distance, so the station 5 km away wins over the one at 10 m until its object is
// switched off. Hiding the object directly is enough; no rebuild is needed for the next query to
// skip it.
TEST(StationMarkerSetTest, ClosestStationIsPinnedOneAndHiddenObjectsAreSkipped) {
  Rig rig;
  rig.Add(48.0 + North(10), 11.0);
  rig.Add(48.0 + North(5000), 11.0)->isPinned = true;
  rig.set->CreateStationMarkers();
  EXPECT_EQ(rig.set->GetClosestStation()->stationID, "002");
  rig.set->StationMarkers()[1]->GetNode().Parent()->SetActive(false);
  EXPECT_EQ(rig.set->GetClosestStation()->stationID, "001");
  EXPECT_EQ(rig.set->FindMarker("001"), rig.set->StationMarkers()[0].Get());
  EXPECT_EQ(rig.set->FindMarker("009"), nullptr);
}

// Station "001" is current at 900 m, "002" is closest at 10 m, and "003" is far off but marked
// Next. Which of the three ends up current shows which rule was applied.
TEST(StationMarkerSetTest, ClosestStationBecomesCurrentByTheRulesOfTheConfiguration) {
  struct Case {
    const char* label;
    // `force` is the argument of the call, `autoSet` and `advance` come from the configuration,
    // and `manual` says that the user picked the current station. Force overrides the manual
    // choice, automatic selection doesn't.
    bool force, autoSet, advance, manual;
    std::string current;          // after the call
    int stateUpdates;             // progress asked to set the marker states
    std::vector<std::string> next;  // markers left in state Next
  };
  const Case cases[] = {
      {"forced, states from progress", true, false, true, false, "002", 1, {}},
      {"forced, without progress: Neutral and the closest Next", true, false, false, false, "002", 0, {"002"}},
      {"automatic", false, true, true, false, "002", 1, {}},
      {"by hand: left alone unless forced", false, true, true, true, "001", 0, {}},
      {"neither: the first Next marker's station", false, false, true, false, "003", 0, {"003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.settings->autoSetClosestStationCurrent = c.autoSet;
    rig.settings->advanceStationProgress = c.advance;
    rig.content->manual = c.manual;
    rig.content->current = rig.Add(48.0 + North(900), 11.0);
    rig.Add(48.0 + North(10), 11.0);
    rig.Add(48.0 + North(3000), 11.0);
    rig.set->CreateStationMarkers();
    // Done after the rebuild, on the marker now in use. It is the target when neither rule
    // applies, and a leftover that must be cleared when the set writes the states itself.
    rig.set->FindMarker("003")->SetState(StationMarkerState::Next);
    // The rebuild has already asked for state updates, so only the difference after this point
    // belongs to the call under test.
    const int before = rig.content->stateUpdates;
    rig.set->FindAndSetClosestStation(c.force);
    EXPECT_EQ(rig.content->current->stationID, c.current);
    EXPECT_EQ(rig.content->stateUpdates - before, c.stateUpdates);
    // An empty list means the states were delegated or left alone. The fake only counts such
    // requests, so there is no marker state worth comparing in those rows.
    if (!c.next.empty()) {
      std::vector<std::string> next;
      for (const auto& m : rig.set->StationMarkers())
        if (m->markerState == StationMarkerState::Next) next.push_back(m->StationId());
      EXPECT_EQ(next, c.next);
    }
  }
}

// The smallest distance among entries carrying the on-site tag, even if they carry the home tag
// too: 5 is skipped, and 40 wins over 70 although it comes later. Without such an entry the result
// is 0, not a large number.
TEST(StationMarkerSetTest, ClosestAnchoredDistance) {
  auto make = [](float d, std::vector<Tag> tags) {
    auto s = std::make_shared<StationRecord>();
    s->tags = std::move(tags);
    return StationOrdering::DistanceEntry{d, s};
  };
  EXPECT_EQ(StationOrdering::ClosestAnchoredStationDistance({}), 0.0f);
  EXPECT_EQ(StationOrdering::ClosestAnchoredStationDistance({make(5, {Tag::HomeMode})}), 0.0f);
  EXPECT_EQ(StationOrdering::ClosestAnchoredStationDistance(
                {make(5, {Tag::HomeMode}), make(70, {Tag::OnSite}), make(40, {Tag::HomeMode, Tag::OnSite})}),
            40.0f);
}

// ---- long press ----

struct PressRig : Rig {
  Engine::Camera* camera = nullptr;
  PressRig() {
    Engine::Node* camNode = world.CreateNode("MapCamera");
    // The camera hangs 100 units above the map plane and is pitched to look straight down, so a
    // marker's screen position leads a ray back onto that marker.
    camNode->SetPosition({0.0f, 100.0f, 0.0f});
    camNode->SetEulerAngles({90.0f, 0.0f, 0.0f});
    camera = camNode->AddComponent<Engine::Camera>();
    set->mapCamera = camera->Weak<Engine::Camera>();
    // Changed on the template before the markers are built, since they are copies of it. At 40
    // units apart, spheres of radius 10 leave a gap, so a press on one can't hit the other.
    prefab->Child(0)->GetComponent<Engine::SphereCollider>()->radius = 10.0f;
    // The app state outlives a rig, and one long-press case switches it to AR, so each rig puts it
    // back to the map.
    General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::map);
    Add(48.0, 11.0);
    Add(48.1, 11.0);
    set->CreateStationMarkers();
    // Spread the markers apart on the map plane.
    set->StationMarkers()[0]->GetNode().Parent()->SetPosition({-20.0f, 0.0f, 0.0f});
    // Moved after the rebuild, because a rebuild places the objects by their coordinates again.
    set->StationMarkers()[1]->GetNode().Parent()->SetPosition({20.0f, 0.0f, 0.0f});
  }
  // A finger on marker `index`, held `held` seconds, moved `moved` pixels in all.
  void Press(int index, double held, float moved = 0.0f, float lastFrameMove = 0.0f) {
    // Depends on the screen size, so a test that changes the screen must do so before it presses.
    const glm::vec3 at = camera->WorldToScreenPoint(set->StationMarkers()[index]->GetNode().Position());
    Platform::Gestures::Finger f;
    f.fingerId = 1;
    f.startTime = world.GetClock().UnscaledTime();
    f.startScreenPosition = f.screenPosition = f.lastScreenPosition = glm::vec2(at);
    set->OnFingerDown(f);
    world.RunFor(held);
    // Nothing updates this finger while the world runs, so its age and positions are filled in by
    // hand to match the time that has passed.
    f.age = held;
    f.screenPosition = f.startScreenPosition + glm::vec2(moved, 0.0f);
    // The previous position lies `lastFrameMove` pixels behind the final one. Total travel and
    // movement in the last frame can thus be set apart, as each can rule out a long press.
    f.lastScreenPosition = f.screenPosition - glm::vec2(lastFrameMove, 0.0f);
    f.up = true;
    set->OnFingerInactive(f);
    // The detail view opens only once the organizer reports its list as filled, so a press without
    // this event would record no station.
    organizer->listFilled.Raise();
  }
};

TEST(StationMarkerSetTest, LongPressOpensStationInEditor) {
  struct Case {
    const char* name;
    double held;
    // Total travel in pixels. At 2.3 pixels a unit, 100 pixels are about 43 units and still
    // accepted, while 120 are about 52 and refused.
    float moved;
    // Travel in the final frame: 6 pixels, about 2.6 units, pass as a wobble, while 8, about 3.5
    // units, count as still moving, even though the 10 pixels in all are well within the other
    // limit.
    float lastFrameMove;
    // Runs after the markers exist and before the press, each time breaking a single condition.
    // Rows that need no change leave it empty, and the loop tests for that before calling it.
    std::function<void(PressRig&)> setup;
    bool opens;
  };
  // The camera's screen has 460 dpi: one scaled unit is 2.3 pixels.
  const Case cases[] = {
      {"held one second", 1.0, 0.0f, 0.0f, {}, true},
      {"small wobble", 1.0, 100.0f, 6.0f, {}, true},
      {"ends within 0.75 s", 0.7, 0.0f, 0.0f, {}, false},
      {"moved too far overall", 1.0, 120.0f, 0.0f, {}, false},
      {"moved in the last frame", 1.0, 10.0f, 8.0f, {}, false},
      {"hidden marker", 1.0, 0.0f, 0.0f, [](PressRig& r) { r.set->StationMarkers()[1]->ShowMarker(false); }, false},
      {"editor open", 1.0, 0.0f, 0.0f, [](PressRig& r) { r.organizer->open = true; }, false},
      {"not on the map", 1.0, 0.0f, 0.0f,
       [](PressRig&) { General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::AR); }, false},
      {"no map camera", 1.0, 0.0f, 0.0f, [](PressRig& r) { r.set->mapCamera = nullptr; }, false},
      {"marker off the map layer", 1.0, 0.0f, 0.0f, [](PressRig& r) { r.set->mapLayerMask = 1u << 9; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PressRig rig;
    Engine::Screen::Of(rig.world).SetSize(1080, 1920, 460.0f);
    if (c.setup) c.setup(rig);
    rig.Press(1, c.held, c.moved, c.lastFrameMove);
    // The press goes to index 1, so "002" also shows that the hit marker was chosen, not simply
    // the first one.
    EXPECT_EQ(rig.organizer->opened, c.opens ? std::vector<std::string>{"002"} : std::vector<std::string>{});
    EXPECT_EQ(rig.organizer->shows, c.opens ? 1 : 0);
    // The one-shot handler is gone after the list was filled once.
    rig.organizer->listFilled.Raise();
    EXPECT_EQ(rig.organizer->opened.size(), c.opens ? 1u : 0u);
  }
}

// The second finger meets the other conditions: it rests on a marker, has not moved and is 2 s
// old. It was never reported as going down, and that alone must stop it.
TEST(StationMarkerSetTest, LongPressNeedsTheSameFingerThatWentDown) {
  PressRig rig;
  rig.Press(0, 1.0);
  ASSERT_EQ(rig.organizer->opened, std::vector<std::string>{"001"});
  Platform::Gestures::Finger other;
  other.fingerId = 2;
  other.age = 2.0;
  other.screenPosition = glm::vec2(rig.camera->WorldToScreenPoint(rig.set->StationMarkers()[0]->GetNode().Position()));
  other.startScreenPosition = other.lastScreenPosition = other.screenPosition;
  rig.set->OnFingerInactive(other);
  // Raised again so that an opening wrongly queued by the second finger would be carried out and
  // counted; the count stays at the one from the first press.
  rig.organizer->listFilled.Raise();
  EXPECT_EQ(rig.organizer->opened.size(), 1u);
}

}  // namespace
}  // namespace Mirvel::Location
