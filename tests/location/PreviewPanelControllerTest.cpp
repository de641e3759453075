/*
 * Checks when a previewed station may be entered, how a refusal is shown and what follows once
 * entry is granted. Gate puts the real panel, tour content, database and location manager in one
 * world with fakes for the rest. A test changes a condition, calls Enter and runs some frames; the
 * answer comes back through a callback that Gate stores and counts, while toasts, popups and
 * station commands are read off the fakes. The last two tests leave the gate aside and check the
 * media tiles and the landscape layout.
 */
#include "support/TestTerms.h"
#include "location/PreviewPanelController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LocationFakes.h"
#include "data/DataRoot.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/device/SimulatedDevice.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPopupWindow.h"
#include "ui/UIManager.h"

namespace Mirvel::Location {
namespace {

using Testing::FakeAR;
using Testing::FakeToasts;
using CacheStatus = PreviewPanelController::CacheStatus;
using StationPtr = std::shared_ptr<Data::StationRecord>;

// Exact in binary, so frame times add up without drift. A wait of 0.1 s is 6.4 frames, not a whole
// number, so the tests check well before and after a delay rather than right on it.
constexpr double kFrame = 1.0 / 64.0;
// All stations of the tour share this point, so a user standing at one is at each of them until a
// test moves a station or the user.
constexpr double kStationLat = 48.137433123456;
constexpr double kStationLon = 11.575490987654;

// Cache check whose result the test picks through status. The asked counter lets a test prove that
// an attempt was refused before the cache was consulted.
class FakeCache : public Engine::Component, public IStationContentCache {
 public:
  CacheStatus status = CacheStatus::Cached;
  int asked = 0;
  void CheckIfStationContentCached(const Data::StationRecord&, std::function<void(CacheStatus)> done) override {
    ++asked;
    (void)GetWorld().GetScheduler().NextFrame([done = std::move(done), s = status] { done(s); });
  }
};

// Records the commands without carrying them out: a station sent here does not become current and
// AR does not come on. An attempt handed over to it stays open until the test flips the AR switch.
class FakeChannel : public Engine::Component, public IStationCommandChannel {
 public:
  std::vector<std::string> stations;
  std::vector<bool> idleScreens;
  std::vector<std::pair<std::string, float>> media;
  void SyncedSetCurrentStation(const std::string& id) override { stations.push_back(id); }
  void SyncedShowIdleScreen(bool shown) override { idleScreens.push_back(shown); }
  float DefaultSyncDelay() const override { return 0.5f; }
  void SendShowFullScreenMedia(const std::string& path, float delay) override { media.emplace_back(path, delay); }
};

// Switching AR here raises the world's AR change, as the calibration manager does.
class FakeGateAR : public Engine::Component, public IGateARCalibration {
 public:
  // Has to be set before StartAR is called, which Gate's constructor sees to.
  FakeAR* arSwitch = nullptr;
  // Two separate answers: this one for the question without a station, the next for whichever
  // station is passed in.
  bool currentUsesCloudAnchors = false;
  bool stationUsesCloudAnchors = false;
  // Counts StartAR calls only. A test that sets arSwitch directly leaves it alone, so it shows
  // whether the panel itself turned AR on.
  int enables = 0;
  bool UseCloudAnchors() const override { return currentUsesCloudAnchors; }
  bool UseCloudAnchorsForStation(const Data::StationRecord&) const override { return stationUsesCloudAnchors; }
  void StartAR() override {
    ++enables;
    arSwitch->Set(true);
  }
};

// Keeps the texts, button labels and icon of each popup but drops what the buttons would do, so a
// test can read a popup and not press it.
class FakePopup : public Engine::Component, public General::IPopupWindow {
 public:
  struct Shown {
    std::string title, message;
    std::vector<std::string> buttons;
    General::Icon icon;
  };
  std::vector<Shown> shown;
  void Show(const std::string& title, const std::string& message, std::vector<General::PromptButton> buttons,
            General::Icon icon, std::shared_ptr<Engine::Texture2D>) override {
    Shown s{title, message, {}, icon};
    for (const auto& b : buttons) s.buttons.push_back(b.buttonText);
    shown.push_back(s);
  }
};

// Holds back every picture request until the test calls its callback. The three kinds share one
// list in the order asked, so an index is the position among all requests.
class FakeImages : public Engine::Component, public IPreviewImages {
 public:
  std::vector<TextureDone> pending;
  void GetImageForObject(const Data::SceneObjectRecord&, bool, TextureDone done) override {
    pending.push_back(std::move(done));
  }
  void GetFirstThumbnailForScene(const Data::SceneRecord&, TextureDone done) override { pending.push_back(std::move(done)); }
  void GetBlurredImageForObject(const Data::SceneObjectRecord&, TextureDone done) override {
    pending.push_back(std::move(done));
  }
};

// Three stations "001".."003" near the user, two active scenes each.
std::shared_ptr<Data::DataRoot> Tour() {
  auto root = std::make_shared<Data::DataRoot>();
  for (int i = 1; i <= 3; ++i) {
    auto station = std::make_shared<Data::StationRecord>();
    station->stationIDInt = i;
    station->stationID = "00" + std::to_string(i);
    station->titleTerm = "Station.Title" + std::to_string(i);
    station->latitude = kStationLat;
    station->longitude = kStationLon;
    for (int k = 1; k <= 2; ++k) {
      auto scene = std::make_shared<Data::SceneRecord>();
      // Ids join station and scene number: station 2 has scenes 21 and 22. The same record goes
      // into both the root and the station, so a change through one is seen through the other.
      scene->sceneID = std::to_string(i * 10 + k);
      scene->active = true;
      root->scenes.push_back(scene);
      station->scenes.push_back(scene);
    }
    root->stations.push_back(station);
  }
  return root;
}

// The gate with tour progress, the location manager and fakes of the rest; a
// Traveller online, standing on the stations, station 001 current.
struct Gate {
  explicit Gate(const std::function<void(General::ProjectConfiguration&)>& configure = {}) {
    settings->showOnboardingAtStart = true;  // keeps the location sensors off
    // Runs before the settings are published and before any component exists, so start-up code
    // already sees the test's values.
    if (configure) configure(*settings);
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    // Set anew for each Gate, whatever persona was current before. A test that needs a guest
    // replaces it after construction.
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
    status->SetAppUIState(General::AppStatus::AppUIState::map);
    status->internetAvailable = true;

    Engine::Node* fakes = world.CreateNode("Fakes");
    fakes->AddComponent<UI::UIManager>();
    toasts = fakes->AddComponent<FakeToasts>();
    arSwitch = fakes->AddComponent<FakeAR>();
    ar = fakes->AddComponent<FakeGateAR>();
    ar->arSwitch = arSwitch;
    cache = fakes->AddComponent<FakeCache>();
    channel = fakes->AddComponent<FakeChannel>();
    popup = fakes->AddComponent<FakePopup>();
    images = fakes->AddComponent<FakeImages>();
    General::IToastService::Register(world, toasts->Weak<General::IToastService>());
    General::IARSwitch::Register(world, arSwitch->Weak<General::IARSwitch>());
    Engine::Node* screen = world.CreateNode("HomeModeOnboarding");
    screen->AddComponent<Engine::RectTransform>();
    screen->AddComponent<Engine::CanvasGroup>();
    onboarding = screen->AddComponent<UI::AbstractViewController>();
    onboarding->animationMethod = UI::ViewAnimationMethod::Instant;

    db = std::make_unique<Data::DatabaseManager>(world);
    db->LoadFromParsedJSON(Tour());
    // The database is no component, so the managers and the panel reach it through this raw
    // pointer. Tests may change its contents but must not replace db itself.
    Data::DatabaseManager* raw = db.get();
    content = world.CreateNode("ContentManager")->AddComponent<ContentManager>();
    content->databaseManager = [raw] { return raw; };
    location = world.CreateNode("Location")->AddComponent<CurrentLocationManager>();
    location->contentManager = content->Weak<ILocationTourContent>();
    location->databaseManager = [raw] { return raw; };

    Engine::Node* node = world.CreateNode("PreviewPanel");
    node->AddComponent<Engine::RectTransform>();
    node->AddComponent<Engine::CanvasGroup>();
    panel = node->AddComponent<PreviewPanelController>();
    panel->animationMethod = UI::ViewAnimationMethod::Instant;
    media = world.CreateNode("Media", node);
    media->AddComponent<Engine::RectTransform>();
    panel->scrollContentMediaElement = media->Weak();
    panel->contentManager = content->Weak<ContentManager>();
    panel->currentLocationManager = location->Weak<CurrentLocationManager>();
    panel->databaseManager = [raw] { return raw; };
    panel->popup = popup->Weak<General::IPopupWindow>();
    panel->homeModeOnboardingViewController = onboarding->Weak<UI::AbstractViewController>();
    panel->commandChannel = channel->Weak<IStationCommandChannel>();
    panel->arCalibration = ar->Weak<IGateARCalibration>();
    panel->contentCache = cache->Weak<IStationContentCache>();
    panel->images = images->Weak<IPreviewImages>();
    // Content and location need the panel and the panel needs them, so these links wait until the
    // panel exists. Both point at the same panel, each through its own interface.
    content->previewPanelController = panel->Weak<IProgressPreviewPanel>();
    location->previewPanelController = panel->Weak<IStationEntryGate>();
    // Lets start-up finish first; the station, preview and position set below then replace
    // whatever it chose.
    world.StepFrames(2, kFrame);
    content->SetCurrentStation(Station(1), true);
    panel->SetLastPreviewedStation(Station(1));  // the start-up may have made it current already
    PlaceUserMetresNorth(0.0);
  }

  // Counts from one: Station(1) is the record 001. It does not check the range, so neither this
  // nor PlaceUserMetresNorth can be used after a test has cleared the stations.
  StationPtr Station(int n) { return db->stations()[n - 1]; }
  // Due north of station 001, `metres` away as the gate measures it, or the
  // nearest distance above it the distance maths can give (it never gives
  // exactly 200 m there).
  void PlaceUserMetresNorth(double metres) {
    const double sLat = Station(1)->latitude, sLon = Station(1)->longitude;
    auto distance = [&](double lat) { return CurrentLocationManager::GeoDistance(lat, sLon, sLat, sLon); };
    // First guess from the arc length: 200 m is about 0.0018 degrees of latitude. Rounding can
    // leave the measured distance slightly off, which the two loops correct.
    double lat = sLat + metres / CurrentLocationManager::kEarthRadius * 180.0 / M_PI;
    // Steps south by single representable values while the distance is too large, at most 256
    // times; the next loop steps north until it is no longer too small. The result never measures
    // less than asked, which the 200 m case relies on. For 0 m neither loop moves.
    for (int i = 0; i < 256 && distance(lat) > metres; ++i) lat = std::nextafter(lat, -90.0);
    while (distance(lat) < metres) lat = std::nextafter(lat, 90.0);
    location->currentLatitude = lat;
    location->currentLongitude = sLon;
  }
  void DenyLocation() {
    location->OnLocationPermissionDenied();  // also moves the user to the map start point
    // Drops any toast the denial itself raised, so that tests count just those of the attempt that
    // follows.
    toasts->shown.clear();
  }
  void Enter() {
    // Cleared before the call because the answer can arrive inside it, as it does during
    // onboarding. The answers counter is not cleared and adds up over all attempts.
    answer.reset();
    panel->ShowPreviewedStation([this](bool ok) {
      ++answers;
      answer = ok;
    });
  }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }
  // Station 002 previewed, calibrated with an earth-anchored cloud anchor and
  // `metres` north of the user, who stands at the current station 001.
  void PreviewCloudAnchorStationNorth(double metres) {
    StationPtr st = Station(2);
    st->mainCloudAnchor = std::make_shared<Data::CloudAnchorRecord>();
    st->anchorPose.isValid = true;
    // Borrows the user's position to find the latitude: the user goes north, the station takes
    // that latitude, and the user returns. The distance is then as exact as PlaceUserMetresNorth
    // makes it, and station 001 stays at 0 m, so its own distance does not refuse the entry.
    PlaceUserMetresNorth(metres);
    st->latitude = location->currentLatitude;
    PlaceUserMetresNorth(0.0);
    ar->stationUsesCloudAnchors = true;
    panel->SetLastPreviewedStation(st);
  }
  void Translate(const std::string& csvRows) { Mirvel::Testing::ImportEnglishTerms(world, csvRows); }
  std::string LastToast() const { return toasts->shown.empty() ? "" : toasts->shown.back().request.term; }

  Engine::World world;
  // Declared after world and before the members below, so their initialisers, such as the one
  // fetching AppStatus, run inside the scope, and it closes before the world goes.
  Engine::World::Scope scope{world};
  // Shared with the published configuration, so a test can still change a setting after
  // construction, as the case with the hints off does.
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  General::AppStatus* status = General::AppStatus::Instance();
  FakeToasts* toasts = nullptr;
  FakeAR* arSwitch = nullptr;
  FakeGateAR* ar = nullptr;
  FakeCache* cache = nullptr;
  FakeChannel* channel = nullptr;
  FakePopup* popup = nullptr;
  FakeImages* images = nullptr;
  UI::AbstractViewController* onboarding = nullptr;
  std::unique_ptr<Data::DatabaseManager> db;
  ContentManager* content = nullptr;
  CurrentLocationManager* location = nullptr;
  PreviewPanelController* panel = nullptr;
  Engine::Node* media = nullptr;
  std::optional<bool> answer;
  int answers = 0;
};

// Several cases break two rules at once, and the expected toast shows which rule is asked first.
// Offline, uncached and with location denied gives the internet toast, so that rule comes before
// location; a missing station comes before both.
TEST(PreviewPanelController, RefusesInRuleOrderWithItsToastAndAnswersFalse) {
  const struct {
    const char* name;
    std::function<void(Gate&)> arrange;
    const char* toast;  // "" for none
    const char* icon;
  } cases[] = {
      {"no current station", [](Gate& g) { g.content->currentStation = nullptr; }, "Toast.NoStationsAvailable", "Mirvel"},
      {"no stations in the database, offline too",
       [](Gate& g) {
         g.db->stations().clear();
         g.status->internetAvailable = false;
         g.cache->status = CacheStatus::NotCached;
       },
       "Toast.NoStationsAvailable", "Mirvel"},
      {"offline and not cached, location denied too",
       [](Gate& g) {
         g.DenyLocation();
         g.status->internetAvailable = false;
         g.cache->status = CacheStatus::NotCached;
       },
       "Toast.NeedInternetConnection", "NoInternet"},
      {"offline, not cached, no-internet hints off",
       [](Gate& g) {
         // Silences the toast but not the rule: the entry is still refused and answered false.
         g.settings->showNoInternetDetected = false;
         g.status->internetAvailable = false;
         g.cache->status = CacheStatus::NotCached;
       },
       "", ""},
      {"too far", [](Gate& g) { g.PlaceUserMetresNorth(1000.0); }, "Toast.TooFarFromStation", "WalkingFeet"},
      // Nothing previewed is no station, not a station whose content is missing.
      {"no previewed station, offline",
       [](Gate& g) {
         g.panel->lastPreviewedStation = nullptr;
         g.status->internetAvailable = false;
       },
       "Toast.NoStationsAvailable", "Mirvel"},
      {"no previewed station, location denied",
       [](Gate& g) {
         g.panel->lastPreviewedStation = nullptr;
         g.DenyLocation();
       },
       "Toast.NoStationsAvailable", "Mirvel"},
  };
  for (const auto& c : cases) {
    Gate g;
    c.arrange(g);
    g.Enter();
    // Long enough for the cache answer, which takes a frame, and too short for anything delayed by
    // half a second.
    g.Run(0.1);
    EXPECT_EQ(g.answer, std::optional<bool>(false)) << c.name;
    EXPECT_EQ(g.answers, 1) << c.name;
    // An exact count, so a second toast from the other broken rule would fail the case too.
    ASSERT_EQ(g.toasts->shown.size(), std::string(c.toast).empty() ? 0u : 1u) << c.name;
    if (!g.toasts->shown.empty()) {
      const auto& r = g.toasts->shown.back().request;
      EXPECT_EQ(r.term, c.toast) << c.name;
      EXPECT_EQ(r.icon, c.icon) << c.name;
      EXPECT_EQ(r.timeoutSeconds, 10.0f) << c.name;
      EXPECT_EQ(r.backgroundColor, "InfoOverlayHighlightColorBackground") << c.name;
    }
    EXPECT_TRUE(g.channel->stations.empty()) << c.name;
    // A refused attempt has to be closed, not left waiting for AR.
    EXPECT_EQ(g.panel->OpenAttempts(), 0u) << c.name;
  }
}

TEST(PreviewPanelController, DeniedLocationRefusesAtOnceAndToastsHalfASecondLaterWithTheLocationCheck) {
  Gate g;
  g.DenyLocation();
  g.PlaceUserMetresNorth(0.0);  // close, so only the denial refuses
  g.Enter();
  g.Run(0.1);
  EXPECT_EQ(g.answer, std::optional<bool>(false));
  EXPECT_TRUE(g.toasts->shown.empty());
  // Brings the total to 0.6 s, past the half second after which the toast is due. The answer did
  // not wait for it.
  g.Run(0.5);
  ASSERT_EQ(g.toasts->CountOf("Toast.LocationServicesNotEnabled"), 1);
  EXPECT_EQ(g.toasts->shown.back().request.icon, "NoLocation");
  EXPECT_EQ(g.panel->toastLocationServicesNotEnabledId, g.toasts->shown.back().id);
  EXPECT_EQ(g.answers, 1);
  EXPECT_TRUE(g.channel->stations.empty());
}

// The limit itself is already too far: 199.9 m enters and 200 m does not. The other cases stand at
// 5000 m and enter because distance does not count for them.
TEST(PreviewPanelController, EntryNeedsToBeStrictlyUnder200MetresUnlessCloseDoesNotCount) {
  const struct {
    const char* name;
    double metres;
    std::function<void(General::ProjectConfiguration&)> configure;
    std::function<void(Gate&)> arrange;
    bool entered;
  } cases[] = {
      {"199.9 m", 199.9, {}, {}, true},
      {"200 m", 200.0, {}, {}, false},
      {"far, closeness not required", 5000.0, [](General::ProjectConfiguration& s) { s.requireUserCloseEnough = false; },
       {}, true},
      {"far from a current station without AR", 5000.0, {},
       [](Gate& g) { g.content->currentStation->isARStation = false; }, true},
      {"far, free placement, location denied", 5000.0, {},
       [](Gate& g) {
         g.DenyLocation();
         g.content->currentStation->calibrationMode = Data::CalibrationMode::FreePlacement;
         // Marks the onboarding as already shown; otherwise this attempt would stop to show it and
         // not be handed over in time.
         g.world.Prefs().SetInt(PreviewPanelController::kHomeModeOnboardingShownKey, 1);
       },
       true},
  };
  for (const auto& c : cases) {
    Gate g(c.configure);
    if (c.arrange) c.arrange(g);
    // Comes after arrange because denying location moves the user; the other way round, the case's
    // distance would be lost.
    g.PlaceUserMetresNorth(c.metres);
    g.Enter();
    g.Run(0.1);
    // Past the gate the station is handed over (a station without AR opens the panel instead).
    const bool passed = !g.channel->stations.empty() || g.panel->isVisible;
    EXPECT_EQ(passed, c.entered) << c.name;
    EXPECT_EQ(g.toasts->CountOf("Toast.TooFarFromStation"), c.entered ? 0 : 1) << c.name;
  }
}

// Both rounds reach the hand-over and then wait for AR. With AR on, the answer is still missing
// after 0.45 s and there after 0.55 s; with AR off, it has come by the first check.
TEST(PreviewPanelController, HandsOverAndAnswersTrueHalfASecondAfterAROnOrFalseWhenAROff) {
  for (bool arOn : {true, false}) {
    Gate g;
    g.Enter();
    g.Run(0.1);
    ASSERT_EQ(g.channel->stations, std::vector<std::string>{"001"});
    EXPECT_FALSE(g.answer.has_value());
    g.arSwitch->Set(arOn);
    g.Run(0.45);
    EXPECT_EQ(g.answer.has_value(), !arOn) << arOn;
    g.Run(0.1);
    EXPECT_EQ(g.answer, std::optional<bool>(arOn)) << arOn;
    EXPECT_EQ(g.channel->idleScreens, arOn ? std::vector<bool>{false} : std::vector<bool>{}) << arOn;
    g.arSwitch->Set(!arOn);  // the handler was one-shot
    g.Run(1.0);
    EXPECT_EQ(g.answers, 1) << arOn;
  }
}

// The previewed station counts, not the current one: 001 is current, yet 002 is entered, with its
// first scene 21. The panel has to start AR itself here, and the fake switches it on within that
// call, so the answer follows without the test's help.
TEST(PreviewPanelController, WithoutAChannelTheStationIsEnteredOnThisDevice) {
  Gate g;
  g.panel->commandChannel = {};
  g.panel->SetLastPreviewedStation(g.Station(2));
  g.Enter();
  g.Run(0.1);
  EXPECT_EQ(g.content->CurrentStationId(), "002");
  EXPECT_EQ(g.content->CurrentSceneId(), "21");
  EXPECT_EQ(g.ar->enables, 1);
  g.Run(0.6);
  EXPECT_EQ(g.answer, std::optional<bool>(true));
}

// Same setup as for a Traveller without a channel, who would start AR on the device. A guest does
// not, and the attempt stays open, here for two seconds, until AR is switched on from elsewhere.
TEST(PreviewPanelController, AGuestSendsNoStationChangeAndAnswersOnlyWhenARComesOn) {
  Gate g;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  g.panel->commandChannel = {};
  g.Enter();
  g.Run(2.0);
  EXPECT_TRUE(g.channel->stations.empty());
  EXPECT_EQ(g.ar->enables, 0);
  EXPECT_FALSE(g.answer.has_value());
  g.arSwitch->Set(true);  // the guide's command
  g.Run(0.6);
  EXPECT_EQ(g.answer, std::optional<bool>(true));
}

TEST(PreviewPanelController, FreePlacementShowsTheOnboardingOnceAndGoesOnWhenItCloses) {
  Gate g;
  int requests = 0;
  std::function<void()> count = [&] { ++requests; };
  MessageBus::Messages::Of(g.world).Get<MessageBus::ShowHomeModeOnboarding>().AddListener(
      MessageBus::MessageHandler<>::Callable(count));
  g.content->currentStation->calibrationMode = Data::CalibrationMode::FreePlacement;
  // The listener only counts requests and opens nothing, so the test shows the screen itself to
  // give the attempt something to wait for.
  g.onboarding->Show();
  g.Enter();
  g.Run(0.1);
  EXPECT_EQ(requests, 1);
  // The mark is set when the onboarding is requested, not when it closes.
  EXPECT_EQ(g.world.Prefs().GetInt(PreviewPanelController::kHomeModeOnboardingShownKey), 1);
  EXPECT_TRUE(g.channel->stations.empty()) << "waits for the onboarding";
  g.onboarding->Hide();
  g.Run(0.1);
  EXPECT_EQ(g.channel->stations, std::vector<std::string>{"001"});

  g.onboarding->Show();
  // If the first attempt still listened for the close, this would hand the station over again and
  // the final list would hold three entries instead of two.
  g.onboarding->Hide();  // a later close does not enter again
  g.Enter();
  g.Run(0.1);
  EXPECT_EQ(requests, 1) << "shown once";
  EXPECT_EQ(g.channel->stations, (std::vector<std::string>{"001", "001"}));
}

TEST(PreviewPanelController, FreePlacementWithoutTheOnboardingScreenGoesOnAtOnce) {
  Gate g;
  // With no screen there is no close to wait for, so waiting would leave the attempt open for
  // good. Nothing was shown, so the mark stays at 0 and no later showing is lost.
  g.panel->homeModeOnboardingViewController = {};
  g.content->currentStation->calibrationMode = Data::CalibrationMode::FreePlacement;
  g.Enter();
  g.Run(0.1);
  EXPECT_EQ(g.channel->stations, std::vector<std::string>{"001"});
  EXPECT_EQ(g.world.Prefs().GetInt(PreviewPanelController::kHomeModeOnboardingShownKey), 0)
      << "kept for a run that can show it";
}

// The user stands at the current station, so the gate lets each case through, and what refuses
// here is a rule about the station itself, shown as a popup instead of a toast. The cloud-anchor
// pair, 250 m and 150 m, lies on either side of the range limit.
TEST(PreviewPanelController, StationRulesAfterTheGate) {
  const struct {
    const char* name;
    std::function<void(General::ProjectConfiguration&)> configure;
    std::function<void(Gate&)> arrange;
    const char* popupMessage;  // "" for none
    bool handedOver;
  } cases[] = {
      {"no scenes", {}, [](Gate& g) { g.Station(1)->scenes.clear(); }, "Popup.Error.StationHasNoScenes", false},
      {"no scenes in the project that allows it", [](General::ProjectConfiguration& s) { s.projectName = "Kelvo"; },
       [](Gate& g) { g.Station(1)->scenes.clear(); }, "", true},
      {"previewed cloud-anchor station out of range", {},
       [](Gate& g) { g.PreviewCloudAnchorStationNorth(250.0); },
       "Popup.Error.CantEnterStation Popup.Error.TooFarFromStation", false},
      {"previewed cloud-anchor station in range", {}, [](Gate& g) { g.PreviewCloudAnchorStationNorth(150.0); }, "",
       true},
  };
  for (const auto& c : cases) {
    Gate g(c.configure);
    c.arrange(g);
    g.Enter();
    g.Run(0.1);
    EXPECT_EQ(!g.channel->stations.empty(), c.handedOver) << c.name;
    if (std::string(c.popupMessage).empty()) {
      EXPECT_TRUE(g.popup->shown.empty()) << c.name;
      // A station handed over has no answer yet, since AR has not come on, so the answer is
      // checked for refused cases only.
      continue;
    }
    ASSERT_EQ(g.popup->shown.size(), 1u) << c.name;
    EXPECT_EQ(g.popup->shown[0].title, "Popup.Error.Title") << c.name;
    // No translations are loaded here, so the terms appear as they are. The cloud-anchor message
    // is two terms joined by a space.
    EXPECT_EQ(g.popup->shown[0].message, c.popupMessage) << c.name;
    EXPECT_EQ(g.popup->shown[0].buttons, std::vector<std::string>{"Button.Okay"}) << c.name;
    EXPECT_EQ(g.popup->shown[0].icon, General::Icon::Warning) << c.name;
    EXPECT_EQ(g.answer, std::optional<bool>(false)) << c.name;
  }
}

// Station.Title2 is the title term Tour gives to station 002, so the popup has to name the
// previewed station and not the current one.
TEST(PreviewPanelController, TheCloudAnchorPopupNamesTheStationAndItsDistance) {
  Gate g;
  g.Translate(
      "Popup.Error.CantEnterStation,Text,,{stationName} cannot be entered.\r\n"
      "Popup.Error.TooFarFromStation,Text,,You are {distance} away.\r\n"
      "Station.Title2,Text,,Old Mill\r\n");
  g.PreviewCloudAnchorStationNorth(250.0);
  g.Enter();
  g.Run(0.1);
  ASSERT_EQ(g.popup->shown.size(), 1u);
  // The measured distance can lie a hair above 250 m, so the comparison is made on the formatted
  // text, not on the number.
  EXPECT_EQ(g.popup->shown[0].message,
            "Old Mill cannot be entered. You are " + CurrentLocationManager::FormatDistance(250.0) + " away.");
}

TEST(PreviewPanelController, APartiallyCachedStationIsEnteredWithItsToast) {
  Gate g;
  g.status->internetAvailable = false;
  // Offline with NotCached is refused; partly cached content is enough to go on. Its toast stays
  // for 15 s, against 10 s for a refusal.
  g.cache->status = CacheStatus::PartiallyCached;
  g.Enter();
  g.Run(0.1);
  EXPECT_EQ(g.channel->stations, std::vector<std::string>{"001"});
  ASSERT_EQ(g.toasts->CountOf("Toast.StationOnlyPartiallyCached"), 1);
  EXPECT_EQ(g.toasts->shown.back().request.timeoutSeconds, 15.0f);
  EXPECT_EQ(g.toasts->shown.back().request.icon, "NoInternet");
}

TEST(PreviewPanelController, AStationWithoutARShowsThePanelAndBecomesCurrentWithoutAR) {
  Gate g;
  g.Station(3)->isARStation = false;
  g.panel->SetLastPreviewedStation(g.Station(3));
  g.Enter();
  g.Run(0.1);
  // Answered within a tenth of a second: without AR there is no switch to wait for, and showing
  // the panel completes the entry.
  EXPECT_EQ(g.answer, std::optional<bool>(true));
  EXPECT_TRUE(g.panel->isVisible);
  EXPECT_EQ(g.content->CurrentStationId(), "003");
  // The plain number without leading zeros, unlike the id 003 above.
  EXPECT_EQ(g.content->lastSelectedStationNr, "3");
  EXPECT_TRUE(g.channel->stations.empty()) << "a Traveller makes it current here";
  EXPECT_EQ(g.ar->enables, 0);
}

TEST(PreviewPanelController, EveryAttemptIsAnsweredOnceAlsoInOnboardingAndWhenThePanelGoes) {
  {
    Gate g;
    g.status->SetAppUIState(General::AppStatus::AppUIState::onboarding);
    g.Enter();
    // Checked before any frame runs, because during onboarding the refusal comes inside the call
    // itself. The second run below shows that nothing follows: no cache question, no toast and no
    // second answer.
    EXPECT_EQ(g.answer, std::optional<bool>(false));
    g.Run(1.0);
    EXPECT_EQ(g.cache->asked, 0);
    EXPECT_TRUE(g.toasts->shown.empty());
    EXPECT_EQ(g.answers, 1);
  }
  {
    Gate g;
    g.Enter();
    g.Enter();
    g.Run(0.1);
    EXPECT_EQ(g.panel->OpenAttempts(), 2u) << "both wait for AR";
    // Both attempts are still waiting for AR here. Destroying the panel has to answer each with
    // false, or their callers would wait for ever.
    g.world.Destroy(&g.panel->GetNode());
    g.Run(0.1);
    EXPECT_EQ(g.answers, 2);
    EXPECT_EQ(g.answer, std::optional<bool>(false));
  }
}

TEST(PreviewPanelController, AnImageTileOpensOnlyOnceItsPictureIsInAVideoTileAtOnce) {
  Gate g;
  auto image = std::make_shared<Data::SceneObjectRecord>();
  image->imagePath = "media/a.jpg";
  image->titleTerm = "Media.A";
  auto video = std::make_shared<Data::SceneObjectRecord>();
  video->videoPath = "media/b.mp4";
  auto none = std::make_shared<Data::SceneObjectRecord>();
  StationPtr st = g.Station(2);
  st->isARStation = false;
  // The middle object has neither an image nor a video path and gets no tile, so three objects
  // make two tiles and the video sits at index 1.
  st->noARObjects = {image, none, video};
  g.panel->ShowPanelForStation(st, nullptr, true);
  ASSERT_EQ(g.panel->mediaTiles.size(), 2u);
  EXPECT_EQ(g.panel->mediaTiles[0].kind, PreviewPanelController::MediaKind::Image);
  EXPECT_EQ(g.panel->mediaTiles[1].kind, PreviewPanelController::MediaKind::Video);
  auto press = [&](int i) { g.panel->mediaTiles[i].node.Get()->GetComponent<Engine::Button>()->Press(); };
  g.Run(0.1);
  // Both tiles are pressed while the picture requests are still pending, so the single recorded
  // command has to be the video's.
  press(0);
  press(1);
  ASSERT_EQ(g.channel->media.size(), 1u);
  EXPECT_EQ(g.channel->media[0].first, "media/b.mp4");
  EXPECT_FLOAT_EQ(g.channel->media[0].second, 0.8f);
  ASSERT_EQ(g.images->pending.size(), 2u);
  // Answers the first request, which is the image tile's, and the same press that did nothing
  // before now opens it.
  g.images->pending[0](std::make_shared<Engine::Texture2D>(40, 20));
  press(0);
  ASSERT_EQ(g.channel->media.size(), 2u);
  EXPECT_EQ(g.channel->media[1].first, "media/a.jpg");
}

// In landscape the left margin is the smaller of w - 4 dpi and w - 1050, for a panel width w of
// 1600. At 460 dpi these are -240 and 550, so -240 wins; at 160 dpi they are 960 and 550, so 550
// wins and 1600 - 550 - 50 leaves 1000 units. Portrait has no margins.
TEST(PreviewPanelController, LandscapeKeepsAThousandUnitsAndARightMargin) {
  const struct {
    int screenW, screenH;
    float dpi;
    float panelW;
    float left, right;
  } cases[] = {
      {1000, 2000, 460.0f, 1600.0f, 0.0f, 0.0f},   // portrait
      {2000, 1000, 460.0f, 1600.0f, -240.0f, 50.0f},  // w - 4 dpi
      {2000, 1000, 160.0f, 1600.0f, 550.0f, 50.0f},   // w - 1050: a thousand units and the margin
  };
  for (const auto& c : cases) {
    Gate g;
    // The simulated device supplies orientation and dpi, so it has to be set before UpdateLayout
    // reads them.
    Platform::Device::SimulatedDevice::Of(g.world).SetScreen(c.screenW, c.screenH, c.dpi);
    auto make = [&](const char* name) {
      auto* rt = g.world.CreateNode(name, &g.panel->GetNode())->AddComponent<Engine::RectTransform>();
      // Stretched over the whole parent, so the offsets read below are plain distances from its
      // edges.
      rt->SetAnchorMin({0.0f, 0.0f});
      rt->SetAnchorMax({1.0f, 1.0f});
      return rt;
    };
    auto* view = g.world.CreateNode("View")->AddComponent<Engine::RectTransform>();
    view->SetSizeDelta({c.panelW, 500.0f});
    auto* layout = make("Layout");
    auto* shadowRt = make("Shadow");
    auto* nav = make("Nav");
    g.panel->panelView = view->Weak<Engine::RectTransform>();
    g.panel->panelLayoutParent = layout->Weak<Engine::RectTransform>();
    g.panel->shadow = shadowRt->Weak<Engine::RectTransform>();
    g.panel->navigationButtons = nav->Weak<Engine::RectTransform>();
    g.panel->UpdateLayout();
    const float left = c.left;
    EXPECT_FLOAT_EQ(layout->OffsetMin().x, left) << c.screenW;
    // The right offset runs inwards from the edge and is negative for a margin, hence the sign.
    EXPECT_FLOAT_EQ(-layout->OffsetMax().x, c.right) << c.screenW;
    EXPECT_FLOAT_EQ(shadowRt->OffsetMin().x, left - 5.0f) << c.screenW;
    // The navigation buttons start further left by the right margin: 550 - 50 = 500 in the last
    // case, and 0 in portrait.
    EXPECT_FLOAT_EQ(nav->OffsetMin().x, left - c.right) << c.screenW;
  }
}

}  // namespace
}  // namespace Mirvel::Location
