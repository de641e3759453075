/*
 * Checks how tour progress is kept: which stations count as finished or unlocked, what is written
 * to the preferences and read back, and which station, scene and marker state follow. The Progress
 * fixture sets a ContentManager into a world with a real DatabaseManager and preferences, and puts
 * fakes behind its AR, map, prompt, login and analytics interfaces. Finishing a station is played
 * by choosing it, marking AR as calibrated and sending CloseARMsg; the tests then read the lists,
 * the stored texts and what the fakes recorded. The advance to the next station happens after a
 * delay, so it takes RunFor() to see it.
 */
#include "location/ContentManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/DataRoot.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IAnalytics.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/ProjectConfiguration.h"
#include "platform/storage/JsonPreferencesStore.h"

namespace Mirvel::Location {
namespace {

using Ids = std::vector<std::int32_t>;
using StationPtr = std::shared_ptr<Data::StationRecord>;

class RecordingAnalytics : public Engine::Component, public General::IAnalytics {
 public:
  std::vector<std::string> events;  // "name value"
  void SendAnalyticsEvent(std::string_view name, std::string_view value) override {
    // The space is added even when the value is empty, so such an event is counted under its name
    // with a trailing space, as in "tour_finished ".
    events.push_back(std::string(name) + " " + std::string(value));
  }
  // Compares whole entries, so "station_finished 003" does not also count
  // "unvisited_station_finished 003".
  int Count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
};

class FakeProgressAR : public Engine::Component, public IProgressAR {
 public:
  // The two calibration flags are independent, so a test can set one without the other. AR starts
  // enabled; finishing a station switches it off, and a test that finishes another one sets it
  // back to true.
  bool enabled = true, calibrated = false, calibratedThisSession = false, cloudAnchors = false, running = false;
  int worldMapResets = 0;
  bool IsAREnabled() const override { return enabled; }
  void SetAREnabled(bool on) override { enabled = on; }
  bool IsCalibrated() const override { return calibrated; }
  bool WasCalibratedThisSession() const override { return calibratedThisSession; }
  bool UseCloudAnchors() const override { return cloudAnchors; }
  bool IsCalibrationRunning() const override { return running; }
  void EnablePlaneDetectionTemporarily(float) override {}
  void ResetWorldMapState() override { ++worldMapResets; }
  bool IsWorldmapMatched() const override { return false; }
};

// Keeps the last value set for each icon and for the state, so a test reads the outcome of an
// update pass straight from the fields.
class FakeProgressMarker : public Engine::Component, public IProgressMarker {
 public:
  std::string id;
  int number = 0;  // as the marker set numbers it; may be stale or wrong
  bool selected = false, notVisited = false;
  StationMarkerState state = StationMarkerState::Neutral;
  std::string StationId() const override { return id; }
  int StationNumber() const override { return number; }
  void SetSelectedIconShown(bool shown) override { selected = shown; }
  void SetNotVisitedIconShown(bool shown) override { notVisited = shown; }
  void SetState(StationMarkerState s) override { state = s; }
};

// Plays both the map and the preview panel; the fixture hands the same component to ContentManager
// under each of the two interfaces.
class FakeProgressMap : public Engine::Component, public IProgressMap, public IProgressPreviewPanel {
 public:
  // Held in double precision so that a test can compare it exactly with the station's coordinates.
  glm::dvec2 stationPosition{0.0};
  std::vector<FakeProgressMarker*> markers;
  StationPtr lastPreviewed;
  void UpdateCurrentSceneGeoDist() override {}
  double CurrentSceneDist() const override { return 12.0; }
  void SetCurrentStationVector2d(glm::dvec2 p) override { stationPosition = p; }
  void SetCurrentStationMarker(const std::string&) override {}
  void UpdateClosestSceneButton(const Data::SceneRecord&, const std::string&) override {}
  void ZoomOnUserAndCurrentStation(General::CenterMapType) override {}
  std::vector<Engine::WeakPtr<IProgressMarker>> ProgressMarkers() override {
    std::vector<Engine::WeakPtr<IProgressMarker>> out;
    // The marker components belong to nodes of the world; the raw pointers in the list and the
    // weak ones given out do not keep them alive.
    for (auto* m : markers) out.push_back(m->Weak<IProgressMarker>());
    return out;
  }
  void SetLastPreviewedStation(StationPtr s) override { lastPreviewed = std::move(s); }
};

// Stores the popups instead of showing them. The buttons are kept with their callbacks, so a test
// can press one through onClick.
class FakePrompts : public Engine::Component, public IProgressPrompts {
 public:
  struct Popup {
    std::string title;
    std::vector<ProgressPopupButton> buttons;
  };
  std::vector<Popup> popups;
  int populates = 0;
  void PopulateAllPanels() override { ++populates; }
  void ShowPopup(const std::string& title, const std::string&, std::vector<ProgressPopupButton> buttons) override {
    popups.push_back({title, std::move(buttons)});
  }
  void ShowDangerNotification(const std::string&) override {}
  void ResetNotification() override {}
};

class FakeLogin : public Engine::Component, public Data::ILoginState {
 public:
  std::string email;
  // An empty email stands for nobody being signed in, which is the state each fixture starts with.
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return onLogin_; }

 private:
  Engine::Event<> onLogin_;
};

// Stations "001".."00n" in order, each with `scenesPerStation` active scenes.
std::shared_ptr<Data::DataRoot> Tour(int stations, int scenesPerStation = 2) {
  auto root = std::make_shared<Data::DataRoot>();
  for (int i = 1; i <= stations; ++i) {
    auto station = std::make_shared<Data::StationRecord>();
    station->stationIDInt = i;
    // The prefix is fixed, not padding to a width: station 60 gets "0060". The ids stay distinct,
    // which is what the long tours need.
    station->stationID = "00" + std::to_string(i);
    // The many decimals would not survive a conversion to float, so an exact comparison reveals
    // any loss of precision on the way to the map.
    station->latitude = 48.137433123456 + i;
    station->longitude = 11.575490987654 + i;
    for (int k = 1; k <= scenesPerStation; ++k) {
      auto scene = std::make_shared<Data::SceneRecord>();
      // Station 2 gets the scenes "21" and "22". The ids stay unique as long as a station has at
      // most nine scenes.
      scene->sceneID = std::to_string(i * 10 + k);
      scene->active = true;
      // The root and the station share one record, so switching a scene inactive through the
      // station shows in the root's list too.
      root->scenes.push_back(scene);
      station->scenes.push_back(scene);
    }
    root->stations.push_back(station);
  }
  return root;
}

// Two worlds opened one after the other on the same folder use the same preferences, which is how
// a restart is played.
Engine::WorldOptions OnDisk(const std::filesystem::path& folder) {
  Engine::WorldOptions o;
  o.dataFolder = folder;
  o.preferencesStore = std::make_unique<Platform::Storage::JsonPreferencesStore>(folder);
  return o;
}

// A device with a tour of five stations, the progress component and fakes of
// what it calls; the configuration is self-guided (a Traveller).
struct Progress {
  explicit Progress(Engine::WorldOptions options = {},
                    const std::function<void(General::ProjectConfiguration&)>& configure = {},
                    const std::function<void(Engine::PlayerPreferences&)>& storedBefore = {})
      : world(std::move(options)), scope(world) {
    settings->appFlow = General::AppFlow::SelfGuided;
    settings->showEndOfTourPopup = false;
    // Runs after the defaults above, so a test can override them, and before publishing, so the
    // components created later meet the final settings.
    if (configure) configure(*settings);
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    // Written before the ContentManager exists, so the values look like those left by an earlier
    // run and are there when it first reads its progress.
    if (storedBefore) storedBefore(world.Prefs());
    Engine::Node* fakes = world.CreateNode("Fakes");
    analytics = fakes->AddComponent<RecordingAnalytics>();
    ar = fakes->AddComponent<FakeProgressAR>();
    map = fakes->AddComponent<FakeProgressMap>();
    prompts = fakes->AddComponent<FakePrompts>();
    login = fakes->AddComponent<FakeLogin>();
    General::IAnalytics::Register(world, analytics->Weak<General::IAnalytics>());
    db = std::make_unique<Data::DatabaseManager>(world);
    // The tour is loaded before the component is created, so its start-up frames already find
    // stations to choose from.
    db->LoadFromParsedJSON(Tour(5));
    content = world.CreateNode("ContentManager")->AddComponent<ContentManager>();
    content->arCalibrationManager = ar->Weak<IProgressAR>();
    content->mapController = map->Weak<IProgressMap>();
    content->previewPanelController = map->Weak<IProgressPreviewPanel>();
    content->prompts = prompts->Weak<IProgressPrompts>();
    content->loginState = login->Weak<Data::ILoginState>();
    // The fixture keeps ownership of the database; the callback captures just this pointer and is
    // valid as long as db is.
    Data::DatabaseManager* raw = db.get();
    content->databaseManager = [raw] { return raw; };
    if (auto* status = General::AppStatus::Instance()) status->contentManager = content->Weak<General::ITourProgress>();
    // The interfaces are connected above before the first frame runs. After these frames the first
    // active station and scene are current, which the tests take as their starting point.
    world.StepFrames(2);
  }
  // Counts from 1 and does not check the range. It returns the live record of the loaded database,
  // so changing it changes what ContentManager sees; after another load it returns the new
  // records.
  StationPtr Station(int n) { return db->stations()[n - 1]; }
  // AR closed at the station's last scene, calibrated.
  void FinishAtLastScene(int n) {
    // Setting a station whose id is already current changes nothing, so finishing the same station
    // again first needs currentStation cleared.
    content->SetCurrentStation(Station(n), true);
    content->SetCurrentScene(Station(n)->scenes.back());
    // Has to be set before the message, because closing AR decides by this flag whether the
    // station counts as finished.
    ar->calibrated = true;
    // The tests read the lists right after this without stepping a frame, so the progress must be
    // updated within Send().
    MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().Send();
  }
  // The fallback text tells a key that was not stored from a list stored empty, which reads "[]".
  std::string Stored(const std::string& key) { return world.Prefs().GetString(key, "<none>"); }

  // The world comes first because the scope and the database are built on it. Members are
  // destroyed in reverse order, so the database goes before its world.
  Engine::World world;
  Engine::World::Scope scope;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  RecordingAnalytics* analytics = nullptr;
  FakeProgressAR* ar = nullptr;
  FakeProgressMap* map = nullptr;
  FakePrompts* prompts = nullptr;
  FakeLogin* login = nullptr;
  std::unique_ptr<Data::DatabaseManager> db;
  ContentManager* content = nullptr;
};

TEST(ContentManager, FinishingUnlocksTheFollowingStationsUpToTheLastAndStoresBothLists) {
  // Station 3 of 5 is finished in each row. The list starts with the station itself, followed by
  // as many later ones as asked for: 1 gives 3 and 4, while 10 stops at the last station and gives
  // the same as 2.
  const struct {
    int toUnlock;
    Ids unlocked;
    const char* storedUnlocked;
  } cases[] = {{2, {3, 4, 5}, "[3,4,5]"}, {10, {3, 4, 5}, "[3,4,5]"}, {0, {3}, "[3]"}, {1, {3, 4}, "[3,4]"}};
  for (const auto& c : cases) {
    Progress p;
    p.Station(3)->numberOfStationsToUnlock = c.toUnlock;
    p.FinishAtLastScene(3);
    EXPECT_EQ(p.content->UnlockedStationsList(), c.unlocked) << c.toUnlock;
    EXPECT_EQ(p.content->VisitedStationsList(), Ids{3}) << c.toUnlock;
    EXPECT_TRUE(p.content->currentStationFinished);
    EXPECT_FALSE(p.ar->enabled) << "AR is switched off";
    // The unlocked ids live under the "visitedStationsList_" key, the finished ones under the other.
    EXPECT_EQ(p.Stored("visitedStationsList_guest"), c.storedUnlocked) << c.toUnlock;
    EXPECT_EQ(p.Stored("unlockedButNotVisitedStations_guest"), "[3]") << c.toUnlock;
  }
}

TEST(ContentManager, FinishingTheSameStationTwiceAddsTwiceAndCountsItUnvisitedOnce) {
  Progress p;
  p.Station(3)->numberOfStationsToUnlock = 2;
  p.FinishAtLastScene(3);
  // The first finishing switched AR off, so it is switched on again to repeat the same starting
  // state.
  p.ar->enabled = true;
  p.content->currentStation = nullptr;  // so the same station can be set again
  p.FinishAtLastScene(3);
  // The lists keep duplicates: the second finishing appends 3, 4, 5 once more and does not check
  // what is already there.
  EXPECT_EQ(p.content->UnlockedStationsList(), (Ids{3, 4, 5, 3, 4, 5}));
  EXPECT_EQ(p.content->VisitedStationsList(), (Ids{3, 3}));
  EXPECT_EQ(p.analytics->Count("station_finished 003"), 2);
  // The second event is sent just for the first finishing, when the station was not yet in the
  // visited list.
  EXPECT_EQ(p.analytics->Count("unvisited_station_finished 003"), 1);
}

TEST(ContentManager, AStationCountsAsFinishedOnlyWhenCalibratedTheWayItsModeNeeds) {
  // The flags are set crosswise to show which one each mode reads: a marker station needs the
  // current calibration, and free placement needs one made in this run. Neither mode accepts the
  // other's flag.
  const struct {
    const char* name;
    Data::CalibrationMode mode;
    bool calibrated, calibratedThisSession, finished;
  } cases[] = {
      {"marker station, calibrated", Data::CalibrationMode::ImageMarker, true, false, true},
      {"marker station, only earlier in the run", Data::CalibrationMode::ImageMarker, false, true, false},
      {"free placement, calibrated in this run", Data::CalibrationMode::FreePlacement, false, true, true},
      {"free placement, tracking calibrated but not in this run", Data::CalibrationMode::FreePlacement, true, false,
       false},
  };
  for (const auto& c : cases) {
    Progress p;
    p.Station(2)->calibrationMode = c.mode;
    p.content->SetCurrentStation(p.Station(2));
    p.ar->calibrated = c.calibrated;
    p.ar->calibratedThisSession = c.calibratedThisSession;
    // Sent directly instead of through FinishAtLastScene(), which would set the calibrated flag
    // and spoil the rows where it has to be false.
    MessageBus::Messages::Of(p.world).Get<MessageBus::CloseARMsg>().Send();
    // This flag says nothing about whether the station counted; the visited list and its stored
    // text tell that.
    EXPECT_TRUE(p.content->currentStationFinished) << c.name << ": set in every case";
    EXPECT_EQ(p.content->VisitedStationsList() == Ids{2}, c.finished) << c.name;
    EXPECT_EQ(p.Stored("unlockedButNotVisitedStations_guest") == "[2]", c.finished) << c.name;
  }
}

TEST(ContentManager, TheNextStationBecomesCurrentOneAndAQuarterSecondsAfterFinishing) {
  for (bool advance : {true, false}) {
    Progress p({}, [advance](General::ProjectConfiguration& s) { s.advanceStationProgress = advance; });
    int changes = 0;
    p.content->Listen(p.content->OnCurrentStationChanged(), [&] { ++changes; });
    p.FinishAtLastScene(1);
    // Drops changes raised while finishing, so the count below covers the delayed advance alone.
    changes = 0;
    // The delay is 1.25 s: after 1.2 s station 1 must still be current, and another 0.1 s brings
    // the time to 1.3 s, past the switch.
    p.world.RunFor(1.2);
    EXPECT_EQ(p.content->currentStation, p.Station(1)) << advance;
    p.world.RunFor(0.1);
    EXPECT_EQ(p.content->currentStation, advance ? p.Station(2) : p.Station(1)) << advance;
    EXPECT_EQ(changes, advance ? 1 : 0);
    EXPECT_EQ(p.prompts->populates, advance ? 1 : 0) << "the bottom sheet is refilled after the delay";
    if (advance) EXPECT_FALSE(p.content->currentStationFinished) << "cleared for the new station";
  }
}

TEST(ContentManager, TheAdvanceDiesWithTheComponent) {
  Progress p;
  p.FinishAtLastScene(1);
  // Destroys the component while its delayed advance is still waiting. Had the advance run anyway,
  // it would have refilled the panels and raised the populate count.
  p.world.DestroyImmediate(&p.content->GetNode());
  p.world.RunFor(2.0);  // must not touch the destroyed component
  EXPECT_EQ(p.prompts->populates, 0);
}

TEST(ContentManager, ProgressSurvivesARestartOnTheSameDataFolder) {
  // The process id keeps test runs at the same time out of each other's folder; the removal that
  // follows clears what an aborted run may have left.
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-progress-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  {
    Progress p(OnDisk(folder));
    p.Station(3)->numberOfStationsToUnlock = 2;
    p.FinishAtLastScene(3);
  }
  {
    // The first device is gone by now and this one finishes nothing, so whatever it reports as
    // progress can come from the folder alone.
    Progress p(OnDisk(folder));
    EXPECT_EQ(p.content->UnlockedStationsList(), (Ids{3, 4, 5}));
    EXPECT_EQ(p.content->VisitedStationsList(), Ids{3});
    ASSERT_EQ(p.content->stationsVisited.size(), 1u);
    EXPECT_TRUE(p.content->stationsVisited.at("003"));
    EXPECT_TRUE(p.content->HasUnlockedStations());
    EXPECT_EQ(p.Stored("stationsVisited"), "{\"003\":true}");
  }
  std::filesystem::remove_all(folder);
}

TEST(ContentManager, TheUnlockedLookupFollowsEveryWayTheListChanges) {
  Progress p;
  Ids many;
  // Gives the fifty even ids from 100 to 198, so each odd id is known to be absent until a step
  // adds it.
  for (std::int32_t id = 100; id < 200; id += 2) many.push_back(id);  // past the length a search serves
  p.content->SetUnlockedStationsList(many);
  // The steps build on each other and must run in this order. The in-place replacement turns the
  // first entry from 100 into 101 without changing the length, so a lookup that watches the length
  // alone would still report 100. The last step expects 7 because the step before stored {7}.
  const struct {
    const char* name;
    std::function<void()> change;
    std::int32_t id;
    bool unlocked;
  } steps[] = {
      {"set", [] {}, 102, true},
      {"an odd id was never unlocked", [] {}, 103, false},
      {"appended through the list", [&] { p.content->UnlockedStationsList().push_back(103); }, 103, true},
      {"replaced in place, same length",
       [&] { p.content->UnlockedStationsList()[0] = 101; }, 100, false},
      {"the replacement", [] {}, 101, true},
      {"assigned", [&] { p.content->UnlockedStationsList() = many; }, 101, false},
      {"set anew", [&] { p.content->SetUnlockedStationsList({7}); }, 102, false},
      {"read back after a database change", [&] { p.db->TriggerDatabaseChangedEvent(); }, 7, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(p.content->IsStationUnlocked(step.id), step.unlocked);
  }
}

TEST(ContentManager, ClearedListsAreStoredEmptyAndReadBackEmpty) {
  Progress p;
  p.Station(1)->numberOfStationsToUnlock = 1;
  p.FinishAtLastScene(1);
  // Finishing stored non-empty lists before. If clearing did not store too, the database change
  // below would bring the old progress back.
  p.content->SetUnlockedStationsList({});
  p.content->SetVisitedStationsList({});
  EXPECT_EQ(p.Stored("visitedStationsList_guest"), "[]");
  EXPECT_EQ(p.Stored("unlockedButNotVisitedStations_guest"), "[]");
  p.db->TriggerDatabaseChangedEvent();
  EXPECT_TRUE(p.content->UnlockedStationsList().empty()) << "the cleared progress is what is read again";
  EXPECT_TRUE(p.content->VisitedStationsList().empty());
  EXPECT_FALSE(p.content->HasUnlockedStations());
}

TEST(ContentManager, UnreadableStoredProgressReadsAsEmpty) {
  // Reading is all or nothing: "[1,\"x\"]" gives an empty list and not the readable 1. An object,
  // a fraction, a nested list, null and a cut-off text are refused as well.
  const char* texts[] = {"not json", "{\"a\":1}", "[1,\"x\"]", "[1.5]", "[99999999999]", "[[1]]", "null", "[1,2"};
  for (const char* text : texts) {
    Progress p({}, {}, [text](Engine::PlayerPreferences& prefs) {
      prefs.SetString("visitedStationsList_guest", text);
      prefs.SetString("unlockedButNotVisitedStations_guest", text);
    });
    EXPECT_TRUE(p.content->UnlockedStationsList().empty()) << text;
    EXPECT_TRUE(p.content->VisitedStationsList().empty()) << text;
  }
  // The dictionary must be an object whose values are real booleans, so the number 1 and the text
  // "true" are both refused.
  const char* dictionaries[] = {"garbage", "[1,2]", "{\"001\":1}", "{\"001\":\"true\"}", "\"001\""};
  for (const char* text : dictionaries) {
    Progress p({}, {}, [text](Engine::PlayerPreferences& prefs) { prefs.SetString("stationsVisited", text); });
    EXPECT_TRUE(p.content->stationsVisited.empty()) << text;
  }
  // A value stored with another type reads as missing.
  Progress p({}, {}, [](Engine::PlayerPreferences& prefs) { prefs.SetInt("visitedStationsList_guest", 7); });
  EXPECT_TRUE(p.content->UnlockedStationsList().empty());
}

TEST(ContentManager, StoredFormsRoundTrip) {
  EXPECT_EQ(ContentManager::ListToText({}), "[]");
  EXPECT_EQ(ContentManager::ListToText({12, 3, 3}), "[12,3,3]");
  // Spaces after a comma are accepted, and repeated ids are kept in their order.
  EXPECT_EQ(ContentManager::ListFromText("[12, 3,3]"), (Ids{12, 3, 3}));
  ContentManager::VisitedDictionary d;
  EXPECT_EQ(ContentManager::DictionaryToText(d), "{}");
  // Added in descending order on purpose: a sorted container would write "002" first.
  d["010"] = true;
  d["002"] = true;
  EXPECT_EQ(ContentManager::DictionaryToText(d), "{\"010\":true,\"002\":true}") << "insertion order";
  // Dereferences the result without a check, which holds because this text is readable; an
  // unreadable one gives no value.
  EXPECT_EQ(ContentManager::DictionaryToText(*ContentManager::DictionaryFromText("{\"010\":true,\"002\":true}")),
            "{\"010\":true,\"002\":true}");
}

// A stored list holding a number that is no 32-bit station id is unreadable
// as a whole: no id is wrapped into another station's (2^64 - 1 read as -1).
TEST(ContentManager, AStoredListWithANumberBeyondThirtyTwoBitsIsUnreadable) {
  // 4294967297 is 2^32 + 1 and would wrap to station 1. 2147483648 and -2147483649 lie just one
  // step outside the 32-bit range. "1e3" has a whole value but is refused because of how it is
  // written.
  const char* cases[] = {"[18446744073709551615]", "[1, 4294967297]", "[2147483648]", "[-2147483649]",
                         "[1.5]",                  "[1e3]",           "[18446744073709551616]"};
  for (const char* text : cases) EXPECT_EQ(ContentManager::ListFromText(text), std::nullopt) << text;
  // Both ends of the range are still valid ids. The lowest is written as a subtraction because
  // 2147483648 does not fit a 32-bit int before the minus sign is applied.
  EXPECT_EQ(ContentManager::ListFromText("[2147483647, -2147483648, 0]"),
            (Ids{2147483647, -2147483647 - 1, 0}));
}

TEST(ContentManager, PerUserKeysUseTheSignedInUserElseTheDatabaseLoginElseGuest) {
  const struct {
    const char* email;
    const char* databaseLogin;
    const char* key;
  } cases[] = {{"ann@example.org", "owner@example.org", "visitedStationsList_ann@example.org"},
               {"", "owner@example.org", "visitedStationsList_owner@example.org"},
               {"", nullptr, "visitedStationsList_guest"}};
  for (const auto& c : cases) {
    Progress p;
    // Both logins are set after start-up, so the key has to be worked out when the list is stored
    // and not once at the start.
    p.login->email = c.email;
    if (c.databaseLogin) p.db->GetVarevedodoData()->login = c.databaseLogin;
    p.content->SetUnlockedStationsList({4});
    EXPECT_EQ(p.Stored(c.key), "[4]") << c.key;
  }
}

TEST(ContentManager, AResetAtStartIgnoresTheStoredDictionaryAndStoresTheEmptyOneAtQuit) {
  for (int reset : {0, 1}) {
    // Both rounds start from the same stored dictionary and differ in the reset flag alone.
    Progress p({}, {}, [reset](Engine::PlayerPreferences& prefs) {
      prefs.SetString("stationsVisited", "{\"001\":true}");
      prefs.SetInt("reset_tour_progress", reset);
    });
    EXPECT_EQ(p.content->stationsVisited.size(), reset ? 0u : 1u) << reset;
    // The flag is back at 0 after start-up, so the next start does not reset again. The fallback
    // of -1 would reveal a missing key.
    EXPECT_EQ(p.world.Prefs().GetInt("reset_tour_progress", -1), 0) << reset;
    p.world.Quit();
    // The empty dictionary must be written after a reset; otherwise the old entry for "001" would
    // return at the next start.
    EXPECT_EQ(p.Stored("stationsVisited"), reset ? "{}" : "{\"001\":true}") << reset;
  }
}

// The counterpart to the reset case: a dictionary that is empty because nothing happened leaves
// the key absent instead of storing "{}".
TEST(ContentManager, AnUntouchedEmptyDictionaryIsNotStoredAtQuit) {
  Progress p;
  p.world.Quit();
  EXPECT_FALSE(p.world.Prefs().HasKey("stationsVisited"));
}

TEST(ContentManager, ResetMessageEmptiesTheDictionary) {
  Progress p;
  p.FinishAtLastScene(1);
  ASSERT_FALSE(p.content->stationsVisited.empty());
  MessageBus::Messages::Of(p.world).Get<MessageBus::ResetStationsVisitedMsg>().Send();
  EXPECT_TRUE(p.content->stationsVisited.empty());
}

TEST(ContentManager, SettingTheCurrentStationAgainChangesNothing) {
  Progress p;
  int changes = 0;
  p.content->Listen(p.content->OnCurrentStationChanged(), [&] { ++changes; });
  p.content->SetCurrentStation(p.Station(2));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p.map->lastPreviewed, p.Station(2));
  EXPECT_EQ(p.ar->worldMapResets, 1) << "a station was current before";
  // Set by hand so that it shows if the repeated call wrongly goes through the change and clears
  // it.
  p.content->currentStationFinished = true;
  // A different object with the same id. Stations are compared by id, so the call is ignored and
  // the original record stays current.
  auto sameId = p.Station(2)->Clone();
  p.content->SetCurrentStation(sameId);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p.content->currentStation, p.Station(2));
  EXPECT_TRUE(p.content->currentStationFinished);
  // A null station is ignored and does not clear the current one.
  p.content->SetCurrentStation(nullptr);
  EXPECT_EQ(p.content->currentStation, p.Station(2));
  // With false the station does change, but the change event is not raised, so the count stays at
  // 1.
  p.content->SetCurrentStation(p.Station(3), false);
  EXPECT_EQ(changes, 1) << "not asked for";
  EXPECT_EQ(p.content->currentStation, p.Station(3));
}

TEST(ContentManager, SceneChangeHandsTheMapTheStationPositionInFullPrecision) {
  Progress p;
  // Station 1 is current at this point; the position expected below belongs to station 4, the one
  // that contains the scene.
  p.content->SetCurrentScene(p.Station(4)->scenes[1]);
  EXPECT_EQ(p.map->stationPosition.x, p.Station(4)->latitude);
  EXPECT_EQ(p.map->stationPosition.y, p.Station(4)->longitude);
}

TEST(ContentManager, NextSceneWrapsBothWaysAndDoesNotSkipInactiveScenes) {
  Progress p;
  auto station = p.Station(2);
  auto extra = std::make_shared<Data::SceneRecord>();
  extra->sceneID = "23";
  // The station now has three scenes, 21, 22 and 23. Starting at the last one, a step forward has
  // to wrap to 21 and a step back has to return to 23.
  station->scenes.push_back(extra);
  station->scenes.front()->active = false;
  p.content->SetCurrentStation(station);
  p.content->SetCurrentScene(station->scenes.back());
  int sceneChanges = 0;
  p.content->Listen(p.content->OnCurrentSceneChanged, [&] { ++sceneChanges; });
  p.content->SetNextScene(true);
  EXPECT_EQ(p.content->currentScene, station->scenes.front()) << "to the first, though inactive";
  p.content->SetNextScene(false);
  EXPECT_EQ(p.content->currentScene, station->scenes.back());
  EXPECT_EQ(sceneChanges, 2);

  // A current scene of another station, or none: next starts the station at its first scene.
  for (auto outside : {p.Station(3)->scenes.front(), std::shared_ptr<Data::SceneRecord>()}) {
    SCOPED_TRACE(outside ? "another station's scene" : "no scene");
    // Written straight to the field, so station 2 stays current while the scene does not belong to
    // it.
    p.content->currentScene = outside;
    p.content->SetNextScene(true);
    EXPECT_EQ(p.content->currentScene, station->scenes.front());
    // Starting over at the first scene must not be taken for finishing the station, which would
    // switch AR off.
    EXPECT_TRUE(p.ar->enabled) << "AR stays on";
  }
}

TEST(ContentManager, ADatabaseChangeThatRemovesTheCurrentStationPicksTheFirstActiveSilently) {
  Progress p;
  p.content->SetCurrentStation(p.Station(3));
  p.content->SetCurrentScene(p.Station(3)->scenes[0]);
  int changes = 0;
  p.content->Listen(p.content->OnCurrentStationChanged(), [&] { ++changes; });
  auto root = Tour(5);
  // Removes station "003", the current one, from a fresh set of records. With "001" made inactive
  // as well, the first active station is "002", whose first scene is 2 * 10 + 1 = 21.
  root->stations.erase(root->stations.begin() + 2);
  root->stations.front()->active = false;
  p.db->LoadFromParsedJSON(root);
  ASSERT_NE(p.content->currentStation, nullptr);
  EXPECT_EQ(p.content->currentStation->stationID, "002") << "the first active station";
  ASSERT_NE(p.content->currentScene, nullptr);
  EXPECT_EQ(p.content->currentScene->sceneID, "21") << "with the new station, its first active scene";
  // The replacement is made without the change event, unlike a station chosen through
  // SetCurrentStation() with its defaults.
  EXPECT_EQ(changes, 0);
}

TEST(ContentManager, AtTheStartTheFirstActiveStationAndItsFirstActiveSceneAreCurrent) {
  Progress p;
  EXPECT_EQ(p.content->currentStation, p.Station(1));
  EXPECT_EQ(p.content->currentScene, p.Station(1)->scenes.front());
  // Tour() creates no tour record, yet a current tour is expected after loading.
  ASSERT_NE(p.content->currentTour, nullptr);
  EXPECT_EQ(p.content->CurrentStationId(), "001");
}

TEST(ContentManager, TheEndOfTourPopupShowsOncePerFinishingOfTheLastStation) {
  Progress p({}, [](General::ProjectConfiguration& s) { s.showEndOfTourPopup = true; });
  p.FinishAtLastScene(4);
  EXPECT_TRUE(p.prompts->popups.empty()) << "not the last station";
  p.ar->enabled = true;
  // Station 5 is the last of the five, so this finishing ends the tour.
  p.FinishAtLastScene(5);
  ASSERT_EQ(p.prompts->popups.size(), 1u);
  ASSERT_EQ(p.prompts->popups[0].buttons.size(), 2u);
  // The event has an empty value, hence the space at the end of the text.
  EXPECT_EQ(p.analytics->Count("tour_finished "), 1);
  // Without "podcastURL" the podcast button does nothing.
  p.prompts->popups[0].buttons[0].onClick();
}

// The end of the tour is raised whether the project shows its popup or not.
TEST(ContentManager, FinishingTheLastStationEndsTheTourWithOrWithoutThePopup) {
  for (const bool popup : {true, false}) {
    Progress p({}, [popup](General::ProjectConfiguration& s) { s.showEndOfTourPopup = popup; });
    std::vector<std::string> ended;
    auto token = p.content->OnTourFinished.Subscribe([&ended](const StationPtr& station) {
      ended.push_back(station ? station->stationID : "none");
    });
    p.FinishAtLastScene(4);
    EXPECT_TRUE(ended.empty()) << "not the last station";
    p.ar->enabled = true;
    p.FinishAtLastScene(5);
    // The handler receives the station that was finished, and it is called once, whichever way the
    // popup setting stands.
    EXPECT_EQ(ended, std::vector<std::string>{p.Station(5)->stationID}) << "popup " << popup;
    EXPECT_EQ(p.prompts->popups.size(), popup ? 1u : 0u);
    // The handler refers to the local list, so it is unsubscribed before that list goes out of
    // scope.
    token.Remove();
  }
}

TEST(ContentManager, MarkersShowProgress) {
  Progress p;
  std::vector<FakeProgressMarker*> markers;
  for (int i = 1; i <= 3; ++i) {
    auto* m = p.world.CreateNode("marker")->AddComponent<FakeProgressMarker>();
    m->id = p.Station(i)->stationID;
    markers.push_back(m);
  }
  p.map->markers = markers;
  p.content->UpdateStationMarkersStates(false);
  EXPECT_EQ(markers[0]->state, StationMarkerState::Next) << "nothing unlocked: the first active station is next";
  EXPECT_TRUE(markers[0]->selected);
  EXPECT_EQ(markers[1]->state, StationMarkerState::Neutral);
  // The icon marks a locked station. Station 2 loses it further down once it is unlocked, although
  // it has still not been visited.
  EXPECT_TRUE(markers[1]->notVisited);
  p.content->SetUnlockedStationsList({1, 2});
  p.content->SetVisitedStationsList({1});
  p.content->UpdateStationMarkersStates(false);
  EXPECT_EQ(markers[0]->state, StationMarkerState::Visited);
  EXPECT_EQ(markers[1]->state, StationMarkerState::Neutral);
  EXPECT_FALSE(markers[1]->notVisited);
  EXPECT_TRUE(markers[2]->notVisited);
}

// A long tour with a long progress list: each marker takes the first station
// of its id, an unknown id counts as locked, and unlocked and visited are
// read exactly as for a short list.
TEST(ContentManager, MarkersShowProgressInALongTour) {
  Progress p;
  auto root = Tour(60);
  auto repeated = std::make_shared<Data::StationRecord>(*root->stations[4]);
  // The copy shares the id "005" but has number 99, which is not unlocked. A marker that took the
  // copy instead of the first record would show as locked.
  repeated->stationIDInt = 99;
  root->stations.push_back(repeated);
  p.db->LoadFromParsedJSON(root);
  std::vector<std::int32_t> unlocked, visited;
  for (int i = 1; i <= 40; ++i) unlocked.push_back(i);
  // Multiples of three up to 60, so 42 to 60 are visited but locked. Those must stay Neutral,
  // since the Visited state needs both.
  for (int i = 3; i <= 60; i += 3) visited.push_back(i);
  p.content->SetUnlockedStationsList(unlocked);
  p.content->SetVisitedStationsList(visited);
  std::vector<FakeProgressMarker*> markers;
  for (int i = 1; i <= 62; ++i) {
    auto* m = p.world.CreateNode("marker")->AddComponent<FakeProgressMarker>();
    // Marker 61 carries the repeated "005" and marker 62 an id that no station has.
    m->id = i <= 61 ? p.db->stations()[i - 1]->stationID.Text() : std::string("unknown");
    markers.push_back(m);
  }
  p.map->markers = markers;
  p.content->UpdateStationMarkersStates(false);
  for (int i = 1; i <= 62; ++i) {
    SCOPED_TRACE(i);
    const int n = i == 61 ? 5 : i;  // the repeated id is read as its first station
    const bool open = i <= 61 && n <= 40;
    EXPECT_EQ(markers[i - 1]->notVisited, !open);
    EXPECT_EQ(markers[i - 1]->state,
              open && n % 3 == 0 ? StationMarkerState::Visited : StationMarkerState::Neutral);
    // Holds for the first marker too: stations are unlocked here, so none is offered as the next
    // one as in the short tour without progress.
    EXPECT_FALSE(markers[i - 1]->selected);
  }
}

// A marker's number only saves the search for its id: a number that names
// another station, a later station with the same id, nothing or no entry at
// all still leaves the marker with the first station of its id, also after
// a record's id was edited in place between two passes.
TEST(ContentManager, AMarkersNumberNeverOverridesItsId) {
  Progress p;
  auto root = Tour(6);
  // Copies station "002" and becomes entry 7 of the list, behind the six regular stations.
  auto repeated = std::make_shared<Data::StationRecord>(*root->stations[1]);
  repeated->stationIDInt = 99;  // locked: reading it instead of "002" shows
  root->stations.push_back(repeated);
  p.db->LoadFromParsedJSON(root);
  p.content->SetUnlockedStationsList({1, 2, 3, 4});
  p.content->SetVisitedStationsList({2});
  struct Case {
    const char* id;
    int number;
    bool locked;           // first pass
    bool lockedAfterEdit;  // after "001" became "005" in place
  };
  // A number counts from 1, so 1 fits "001". Marker "003" points at entry 5 and must still be read
  // as unlocked, while "005" is locked because just 1 to 4 are unlocked. Numbers such as 0, -3 and
  // 100 match no entry and must lead to a search by id.
  const std::vector<Case> cases{
      {"001", 1, false, true},     // right
      {"002", 0, false, false},    // none
      {"003", 5, false, false},    // another station's entry
      {"002", 7, false, false},    // the repeat's own entry, not the first
      {"004", 100, false, false},  // beyond the list
      {"005", -3, true, false},
      {"unknown", 1, true, true},
  };
  std::vector<FakeProgressMarker*> markers;
  for (const Case& c : cases) {
    auto* m = p.world.CreateNode("marker")->AddComponent<FakeProgressMarker>();
    m->id = c.id;
    m->number = c.number;
    markers.push_back(m);
  }
  p.map->markers = markers;
  for (int pass = 0; pass < 2; ++pass) {
    // Entry 1 now answers to "005" and keeps its unlocked number 1. So "001" is no longer found
    // and counts as locked, while "005" becomes unlocked because entry 1 comes before the old
    // "005". The markers are the same in both passes, so a result remembered from the first would
    // show.
    if (pass == 1) p.db->stations()[0]->stationID = "005";
    p.content->UpdateStationMarkersStates(false);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "pass " << pass << " marker " << k);
      const bool locked = pass == 0 ? cases[k].locked : cases[k].lockedAfterEdit;
      EXPECT_EQ(markers[k]->notVisited, locked);
      const bool visited = std::string(cases[k].id) == "002";
      EXPECT_EQ(markers[k]->state, visited ? StationMarkerState::Visited : StationMarkerState::Neutral);
    }
  }
}

// Long progress lists are read the same whether the station numbers lie
// close together or far apart (negative ones included).
TEST(ContentManager, LongProgressListsReadTheSameForCloseAndFarApartNumbers) {
  // The second rule spreads the numbers 20 million apart: station 1 gets -980000000 and station 45
  // gets -100000000. The product still fits 32 bits for 90, the highest value used here, before
  // the subtraction is made.
  const std::vector<std::function<std::int32_t(int)>> numberings{
      [](int i) { return i; },
      [](int i) { return i * 20'000'000 - 1'000'000'000; },
  };
  for (std::size_t n = 0; n < numberings.size(); ++n) {
    SCOPED_TRACE(n);
    Progress p;
    auto root = Tour(45);
    for (int i = 1; i <= 45; ++i) root->stations[i - 1]->stationIDInt = numberings[n](i);
    p.db->LoadFromParsedJSON(root);
    std::vector<std::int32_t> unlocked, visited;
    for (int i = 1; i <= 40; ++i) unlocked.push_back(numberings[n](i));
    // An unlocked number without a station must not change how any marker is read.
    unlocked.push_back(numberings[n](90));  // no such station
    for (int i = 3; i <= 45; i += 3) visited.push_back(numberings[n](i));
    p.content->SetUnlockedStationsList(unlocked);
    p.content->SetVisitedStationsList(visited);
    std::vector<FakeProgressMarker*> markers;
    for (int i = 1; i <= 45; ++i) {
      auto* m = p.world.CreateNode("marker")->AddComponent<FakeProgressMarker>();
      m->id = p.db->stations()[i - 1]->stationID.Text();
      m->number = i;
      markers.push_back(m);
    }
    p.map->markers = markers;
    p.content->UpdateStationMarkersStates(false);
    for (int i = 1; i <= 45; ++i) {
      SCOPED_TRACE(i);
      // The first forty are unlocked. Stations 42 and 45 are visited but locked, so they show the
      // icon and stay Neutral.
      EXPECT_EQ(markers[i - 1]->notVisited, i > 40);
      EXPECT_EQ(markers[i - 1]->state,
                i <= 40 && i % 3 == 0 ? StationMarkerState::Visited : StationMarkerState::Neutral);
    }
  }
}

TEST(ContentManager, NextStationWithinToursSkipsFinishedOnesAndWraps) {
  Progress p;
  auto t1 = std::make_shared<Data::TourRecord>();
  t1->active = true;
  t1->stations = {p.Station(1), p.Station(2), p.Station(3)};
  auto t2 = std::make_shared<Data::TourRecord>();
  t2->active = true;
  t2->stations = {p.Station(4), p.Station(5)};
  std::vector<std::shared_ptr<Data::TourRecord>> tours = {t1, t2};
  p.content->SetCurrentStation(p.Station(1));
  // Finished stations are looked up by their text id, not by their number. With "002" finished,
  // going forward from station 1 gives station 3.
  p.content->stationsVisited["002"] = true;
  EXPECT_EQ(p.content->GetNextStationWithinTours(tours, true), p.Station(3));
  p.content->SetCurrentStation(p.Station(3));
  p.content->stationsVisited["001"] = true;
  // Station 3 is the last of its tour, and the other two are finished, so the search moves on to
  // the first station of the second tour.
  EXPECT_EQ(p.content->GetNextStationWithinTours(tours, true), p.Station(4)) << "on to the next tour";
  p.content->SetCurrentStation(p.Station(4));
  // Going back from the first station of a tour leads to the last one of the tour before, not to
  // its first.
  EXPECT_EQ(p.content->GetNextStationWithinTours(tours, false), p.Station(3)) << "the last of the tour before";
  EXPECT_EQ(p.content->GetNextStationWithinTours({}, true), nullptr);
}

// The answer depends on the project name alone; an empty name is treated like an ordinary project
// and marks the station finished.
TEST(ContentManager, OnlyOneConfiguredProjectClosesFromTheSceneSelectorWithoutFinishing) {
  EXPECT_FALSE(ContentManager::SceneSelectorMarksStationFinished("Kelverdune"));
  EXPECT_TRUE(ContentManager::SceneSelectorMarksStationFinished("CityTour"));
  EXPECT_TRUE(ContentManager::SceneSelectorMarksStationFinished(""));
}

}  // namespace
}  // namespace Mirvel::Location
