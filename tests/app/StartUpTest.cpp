/*
 * Starts the app in a simulated device and checks what start-up leaves behind: scenes, database,
 * orientation, memory clean-up and the choice popup. Each test, and each table case that needs an
 * app, makes its own Device, whose constructor can take a function that changes the project
 * configuration. Some tests load the splash scene and step the world until it is gone; others call
 * StartMainSceneOnly and get the Global object directly. What start-up reads, such as persona,
 * saved file and screen size, is therefore set before that call. Time is the world's own, so waits
 * of a minute are only steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ar/calibration/ARCalibrationManager.h"
#include "app/AppScenes.h"
#include "app/Global.h"
#include "host/Host.h"
#include "app/Transcript.h"
#include "data/LocalDownloadHandler.h"
#include "data/NullHandler.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ProjectConfigurationLoader.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/PopupWindow.h"
#include "app/AppTestDevice.h"
#include <iterator>

namespace Mirvel::App {
namespace {

// Follows the full way from splash to map, first by stepping frame by frame until the splash is
// gone, then by reading the transcript for the order in which things happened.
TEST(StartUp, SplashLoadsTheMainSceneReachesTheMapFadesOutAndUnloadsItself) {
  Device d;
  ASSERT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
  // Taken before the loop and read after it, so this has to stay a reference to the live list; a
  // copy made here would miss all that start-up writes.
  const auto& lines = Transcript::Of(d.world).Lines();
  bool splashSeenOpaque = false;
  // Below zero means the splash is still loaded. The loop uses this to stop at the first frame
  // without it, and the assertion after it to tell that the 30 seconds ran out.
  double unloadedAt = -1;
  for (int frame = 0; frame < 60 * 30 && unloadedAt < 0; ++frame) {
    d.world.Step(1.0 / 60);
    // The alpha is compared exactly with 1, so a splash that stops just short of opaque doesn't
    // count. One such frame is enough.
    if (auto* group = d.world.FindComponent<Engine::CanvasGroup>(); group && group->Alpha() == 1.0f)
      splashSeenOpaque = true;
    if (!d.world.GetSceneByName("Splashscreen")) unloadedAt = d.world.GetClock().Time();
  }
  ASSERT_GE(unloadedAt, 0) << "the splash never went";
  EXPECT_TRUE(splashSeenOpaque);
  EXPECT_EQ(d.UIState(), AppStatus::AppUIState::map);
  ASSERT_NE(d.world.GetSceneByName("Mirvel_Main"), nullptr);
  // Held activation, the 5 s delay and 2 s in the map state plus the 0.5 s fade.
  EXPECT_GT(unloadedAt, 7.5);
  Global* global = Global::Instance();
  ASSERT_NE(global, nullptr);
  EXPECT_TRUE(global->IsWired());
  EXPECT_EQ(global->databaseManager->stations().size(), 3u) << "the built-in sample database";
  EXPECT_EQ(d.world.targetFrameRate, 120);
  EXPECT_EQ(d.world.backgroundLoadingPriority, Engine::ThreadPriority::Low);
  EXPECT_TRUE(global->poiPanel->IsShown());
  EXPECT_NE(global->adminLogger.Get(), nullptr) << "the scene's in-app log is found when Global wakes";
  EXPECT_NE(Data::UploadDownloadManager::FindHandler<Data::NullHandler>(), nullptr) << "the placeholder source";
  EXPECT_NE(Data::UploadDownloadManager::FindHandler<Data::LocalDownloadHandler>(), nullptr)
      << "the sample project enables the built-in source";
  EXPECT_EQ(Data::IContentErrorPopup::Registered(), global);
  // The order a visitor sees.
  auto at = [&](const std::string& part) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return static_cast<long>(i);
    return -1L;
  };
  EXPECT_LT(at("scene: loading \"Mirvel_Main\""), at("map: shown"));
  EXPECT_LT(at("map: shown"), at("panel: shown"));
  EXPECT_LT(at("panel: shown"), at("scene: unloading \"Splashscreen\""));
  // The real sheet: the navigator row in its navigation bar, then opened to it.
  EXPECT_GE(at("panel: rows [navigator]; list none"), 0);
  EXPECT_LT(at("panel: rows [navigator]"), at("panel: shown"));
  EXPECT_GE(at("panel: shown (navigation bar), height "), 0);
  d.world.RunFor(1.0);
  // Exactly one release is expected, so a second one during start-up would fail here as well.
  EXPECT_EQ(global->UnusedAssetReleaseCount(), 1) << "one release 1 s after the main scene started";
}

// Two set-ups in which the map state doesn't arrive. The splash must still go within the case's
// bound, and the main scene must be there afterwards.
TEST(StartUp, SplashDoesNotWaitForEverWithoutTheMapState) {
  struct Case {
    const char* name;
    std::function<void(General::ProjectConfiguration&)> configure;
    // Upper bound in simulated seconds. The persona case gets 40 instead of 10, as the flow waits
    // there before it gives up.
    double within;
  };
  const Case cases[] = {
      // The flow without a map never enters the map state.
      {"without map", [](General::ProjectConfiguration& s) { s.appFlow = General::AppFlow::SelfGuidedWithoutMap; }, 10},
      // A Guest without the map right waits for a persona change that never comes.
      {"no map right", [](General::ProjectConfiguration& s) { s.appFlow = General::AppFlow::Guided; }, 40},
  };
  for (const Case& c : cases) {
    Device d(c.configure);
    d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single);
    // With 0.125 s a frame, 10 s take 80 frames and 40 s take 320, instead of 600 and 2400 at 60
    // frames a second.
    d.world.RunFor(c.within, 0.125);  // long frames: only the bound is checked
    EXPECT_EQ(d.world.GetSceneByName("Splashscreen"), nullptr) << c.name;
    EXPECT_NE(d.world.GetSceneByName("Mirvel_Main"), nullptr) << c.name;
  }
}

// No frame is stepped between loading the scene and reading the alpha, so the splash has to be
// opaque from the load itself and not after a very short fade.
TEST(StartUp, NoFadeInMeansAnOpaqueSplashFromTheFirstFrame) {
  Device d;
  AppSceneOptions options;
  options.resourcesDir = MIRVEL_RESOURCES_DIR;
  // The option is part of what the scene is registered with, so it has to be set before
  // RegisterAppScenes and that call has to come before LoadScene.
  options.splashFadeIn = false;
  RegisterAppScenes(d.world, options);
  d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single);
  auto* group = d.world.FindComponent<Engine::CanvasGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Alpha(), 1.0f);
  auto* canvas = group->GetNode().GetComponent<Engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->SortOrder(), 32767);
}

// persona x requireLogin x saved file: which database the wake step leaves.
TEST(StartUp, DatabaseLoadPolicy) {
  enum class Persona { Traveller, Guest, Guide, Creator };
  // The three outcomes are told apart by their stations: the built-in database has three, the
  // saved one only "077", and the empty one still has a single station, but not "077".
  enum class Expect { BuiltIn, Saved, Empty };
  struct Case {
    Persona persona;
    bool requireLogin;
    bool savedFile;
    Expect expect;
  } const cases[] = {
      {Persona::Traveller, false, true, Expect::Saved},  {Persona::Guide, false, true, Expect::Saved},
      {Persona::Creator, false, true, Expect::Saved},    {Persona::Guest, false, true, Expect::BuiltIn},
      {Persona::Traveller, false, false, Expect::BuiltIn}, {Persona::Guest, false, false, Expect::BuiltIn},
      {Persona::Traveller, true, true, Expect::Saved},   {Persona::Guest, true, true, Expect::Empty},
      {Persona::Traveller, true, false, Expect::Empty},
  };
  for (const Case& c : cases) {
    // The lambda refers to the loop's case, which outlives the Device made in the same round.
    Device d([&](General::ProjectConfiguration& s) { s.requireLogin = c.requireLogin; });
    std::shared_ptr<Data::Persona> persona;
    switch (c.persona) {
      case Persona::Traveller: persona = std::make_shared<Data::Traveller>(); break;
      case Persona::Guest: persona = std::make_shared<Data::Guest>(); break;
      case Persona::Guide: persona = std::make_shared<Data::Guide>(); break;
      case Persona::Creator: persona = std::make_shared<Data::Creator>(); break;
    }
    // Set before the main scene starts, because the database is chosen when that scene wakes.
    Data::UserManager::SetCurrentPersona(persona);
    // The file goes into this device's data folder, so it can be written only after the Device
    // exists, and it must be there before StartMainSceneOnly.
    if (c.savedFile) {
      // A saved database with one station "077".
      std::ofstream(d.world.DataFolder() / "varevedodosDatabase.json")
          << R"({"timestamp":"2024-06-01T10-00-00Z","stations":[{"stationID":"077","stationIdInt":77,"scenes":[]}],"scenes":[],"tours":[]})";
    }
    Global* global = d.StartMainSceneOnly();
    // Names persona, login and file in each failure message, since the cases share the same
    // assertions.
    const std::string label = std::string(persona->Name()) + (c.requireLogin ? " login" : "") +
                              (c.savedFile ? " saved" : "");
    ASSERT_TRUE(global && global->databaseManager) << label;
    const auto& stations = global->databaseManager->stations();
    switch (c.expect) {
      case Expect::Saved:
        ASSERT_EQ(stations.size(), 1u) << label;
        EXPECT_EQ(stations[0]->stationID, "077") << label;
        break;
      case Expect::BuiltIn: EXPECT_EQ(stations.size(), 3u) << label; break;
      case Expect::Empty:
        // The size is asserted, not just expected, because the next lines read the first station.
        ASSERT_EQ(stations.size(), 1u) << label;
        EXPECT_NE(stations[0]->stationID, "077") << label;
        EXPECT_NEAR(stations[0]->latitude, 48.2085, 1e-6) << label << ": the empty database sits at the map start";
        break;
    }
  }
}

// Counts releases against a base and moves the clock between warnings. The limit runs from the
// last clean-up that was carried out, not from the last warning.
TEST(StartUp, LowMemoryCleanUpRunsAtMostOncePerMinute) {
  Device d;
  Global* global = d.StartMainSceneOnly();
  auto* ar = d.world.FindComponent<ARCalibration::ARCalibrationManager>();
  ASSERT_TRUE(global && ar);
  d.world.RunFor(1.5);  // past the start routine's release
  // The start routine has already released once by now, so later counts are taken relative to this
  // value.
  const int base = global->UnusedAssetReleaseCount();
  d.world.LowMemory();
  EXPECT_EQ(global->UnusedAssetReleaseCount(), base + 1) << "the first warning is honoured, even in the first minute";
  // Only the clock matters while the app idles, so long frames (exact in binary).
  constexpr double kIdleFrame = 0.25;
  // 30 s are 120 frames of 0.25 s, and 0.25 has an exact binary form, so no rounding error builds
  // up near the one-minute limit.
  d.world.RunFor(30, kIdleFrame);
  d.world.LowMemory();
  EXPECT_EQ(global->UnusedAssetReleaseCount(), base + 1) << "30 s later: throttled";
  // 30 + 31 = 61 s since the clean-up, but only 31 s since the refused warning. The clean-up that
  // now runs shows that a refused warning doesn't start the minute again.
  d.world.RunFor(31, kIdleFrame);
  d.world.LowMemory();
  EXPECT_EQ(global->UnusedAssetReleaseCount(), base + 2) << "61 s later: runs";
  d.world.RunFor(10, kIdleFrame);
  // Only 10 s after the last clean-up, so neither of these two other triggers may add a release.
  ar->SetAREnabled(true);
  global->databaseManager->TriggerDatabaseChangedEvent();
  EXPECT_EQ(global->UnusedAssetReleaseCount(), base + 2) << "AR and database changes share the throttle";
}

// A landscape direction is open when the project allows it and, if landscape is kept to tablets,
// the device is one. The two portrait settings pass through unchanged on phones and tablets alike.
TEST(StartUp, OrientationRules) {
  struct Case {
    // Portrait and upside-down have no expected value of their own, as the screen must show just
    // what was configured.
    bool tablet, onlyOnTablets, left, right, portrait, upsideDown;
    bool expectLeft, expectRight;
  } const cases[] = {
      {false, true, true, true, true, false, false, false},   // phone, landscape only on tablets
      {true, true, true, true, true, false, true, true},      // tablet may rotate
      {false, false, true, false, true, true, true, false},   // phone, no tablet rule
      {true, false, false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    Device d([&](General::ProjectConfiguration& s) {
      s.allowLandscapeOnlyOnTablets = c.onlyOnTablets;
      s.allowLandscapeLeft = c.left;
      s.allowLandscapeRight = c.right;
      s.allowPortrait = c.portrait;
      s.allowPortraitUpsideDown = c.upsideDown;
    });
    // Without this call the device keeps its default screen, which the phone cases rely on. It
    // comes before the main scene starts, since the rules are applied during that start.
    if (c.tablet) Platform::Device::SimulatedDevice::Of(d.world).SetScreen(1640, 2360, 264);
    d.StartMainSceneOnly();
    const Engine::Screen& screen = Engine::Screen::Of(d.world);
    EXPECT_EQ(screen.autorotateToLandscapeLeft, c.expectLeft);
    EXPECT_EQ(screen.autorotateToLandscapeRight, c.expectRight);
    EXPECT_EQ(screen.autorotateToPortrait, c.portrait);
    EXPECT_EQ(screen.autorotateToPortraitUpsideDown, c.upsideDown);
    // The requested orientation is auto-rotation in each case; the four flags alone limit where
    // the screen may turn.
    EXPECT_EQ(screen.RequestedOrientation(), Engine::ScreenOrientation::AutoRotation);
  }
}

// The popup depends on the project and on the state the map is entered from. Coming from init or
// onboarding brings it up in the projects that have it; coming back from AR doesn't.
TEST(StartUp, ModeChoicePopupOnlyInItsProjectsAndOnlyOnTheFirstMap) {
  struct Case {
    const char* project;
    AppStatus::AppUIState from;
    std::size_t popups;
  } const cases[] = {
      {"CityTour", AppStatus::AppUIState::init, 0}, {"Kelvo", AppStatus::AppUIState::init, 1},
      {"Wexby", AppStatus::AppUIState::onboarding, 1}, {"Kelvo", AppStatus::AppUIState::AR, 0},
  };
  for (const Case& c : cases) {
    Device d([&](General::ProjectConfiguration& s) { s.projectName = c.project; });
    // The title is checked as translated text further down, so the terms have to be loaded first.
    d.LoadTermsNow();
    d.StartMainSceneOnly();
    auto* popup = d.world.FindComponent<UI::PopupWindow>();
    ASSERT_NE(popup, nullptr);
    AppStatus::Instance()->SetAppUIState(c.from);
    AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
    // The map state is set a second time on purpose: setting it again must not bring the popup up
    // twice, so the count stays at 1.
    AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
    EXPECT_EQ(popup->ShownCount(), c.popups) << c.project;
    if (c.popups == 0) continue;
    EXPECT_EQ(popup->ShownTitle(), "Where are you?") << "through the terms";
    // While the choice is open, the panel must not be showing.
    EXPECT_FALSE(Global::Instance()->poiPanel->IsShown());
  }
}

// Choosing "At home" must switch both the setting and the map's display type to home-mode
// stations, and must lift the block that keeps the panel from showing.
TEST(StartUp, ModeChoiceAtHomeShowsHomeStationsEvenWhenTheDownloadFails) {
  Device d([](General::ProjectConfiguration& s) { s.projectName = "Wexby"; });
  Global* global = d.StartMainSceneOnly();
  auto* popup = d.world.FindComponent<UI::PopupWindow>();
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
  ASSERT_EQ(popup->ShownButtonLabels().size(), 2u);
  // Buttons count from 0, so 1 is the second of the two asserted just before.
  ASSERT_TRUE(popup->Press(1));  // "At home"
  d.world.StepFrames(3);
  EXPECT_TRUE(global->settings->showOnlyHomeModeStations);
  EXPECT_EQ(global->mapController->GetStationDisplayType(), General::StationDisplayType::HomeMode);
  EXPECT_FALSE(global->poiPanel->DontAllowShowing());
}

// Goes through the popup twice in one world: once during start-up, to get to a normal map with the
// panel showing, and once more to choose "At home" with or without a home-mode station in the
// database.
TEST(StartUp, KelvoAtHomeLeavesThePanelFreeToShow) {
  struct Case {
    const char* what;
    bool homeStation;
  } const cases[] = {{"no home-mode station: the sheet comes back", false},
                     {"the home-mode station handed over", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device d([](General::ProjectConfiguration& s) { s.projectName = "Kelvo"; });
    ASSERT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
    // Runs until the splash is gone, for at most 30 simulated seconds.
    for (int i = 0; i < 60 * 30 && d.world.GetSceneByName("Splashscreen"); ++i) d.world.Step(1.0 / 60);
    Global* global = Global::Instance();
    // The start-up's own choice on the first map.
    auto* popup = d.world.FindComponent<UI::PopupWindow>();
    // Answered with the first button, but only if the popup is up. An open choice would otherwise
    // still hide the panel that is checked next.
    if (popup->ShownButtonLabels().size() == 2) popup->Press(0);
    d.world.RunFor(2.0);
    ASSERT_TRUE(global->poiPanel->IsShown());
    // Turning each station into an image-marker one leaves none for home mode, which is the case
    // this branch is about. It changes the loaded stations in place, before the second choice is
    // made.
    if (!c.homeStation)
      for (const auto& station : global->databaseManager->stations())
        station->calibrationMode = Data::CalibrationMode::ImageMarker;
    // Going back to init makes the next map count as a first one again, so the choice appears a
    // second time.
    AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::init);
    AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
    ASSERT_EQ(popup->ShownButtonLabels().size(), 2u);
    ASSERT_TRUE(popup->Press(1));  // "At home"
    d.world.RunFor(3.0);
    EXPECT_FALSE(global->poiPanel->DontAllowShowing()) << "nothing keeps the sheet from showing later";
    // Checked only without a home-mode station, as the sheet must then be back by itself. In the
    // other case the station has been handed over, and all that counts is that the panel isn't
    // blocked.
    if (!c.homeStation) EXPECT_TRUE(global->poiPanel->IsShown());
  }
}

// The two lookups differ only in what they give for an unknown term: one returns the key itself,
// so something is shown, and the other an empty text, so the caller can leave it out.
TEST(StartUp, TermLookupsFallBackToTheTermOrNothing) {
  Device d;
  Global* global = d.StartMainSceneOnly();
  EXPECT_EQ(global->GetTermTranslationOrTerm("No.Such.Term"), "No.Such.Term");
  EXPECT_EQ(global->GetTermTranslationOrEmpty("No.Such.Term"), "");
}

}  // namespace
}  // namespace Mirvel::App
