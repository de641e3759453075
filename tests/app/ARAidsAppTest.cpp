// The AR aids' content in the assembled app: a scene of the sample tour's
// first station carries the wallpaper room and the post-processing panel.
// Reached along the guiding line, the room covers the wall in front of the
// phone and the walked floor; the panel tunes the image and keeps its values
// in the object's record only for the tour's owner.
#include <gtest/gtest.h>

#include "TourPhones.h"
#include "app/AppOnTheMap.h"
#include "host/ScenarioRunner.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "ar/calibration/DeveloperARTools.h"
#include "engine/MeshRenderer.h"
#include "location/MapLocationService.h"
#include "platform/map/MapView.h"
#include "platform/device/SimulatedLocation.h"
#include "app/ARAidTemplates.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARGroundplaneHighlighter.h"
#include "ar/scene/BloomDebugUIController.h"
#include "ar/scene/MirvelVerticalPlaneMeshVisualizer.h"
#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "editor/DeridiriManager.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/PostProcessVolume.h"
#include "engine/Slider.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"

namespace Mirvel::App {
namespace {

struct AidedPhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  std::shared_ptr<Data::SceneObjectRecord> room = std::make_shared<Data::SceneObjectRecord>();
  std::shared_ptr<Data::SceneObjectRecord> panel = std::make_shared<Data::SceneObjectRecord>();
  AidedPhone() { phones = {&phone}; }

  // Both templates in the first scene of station 001, near its origin.
  void Furnish() {
    room->objectID = "wallpaper-room";
    room->prefabPath = kBuiltInWallpaperRoom;
    panel->objectID = "post-processing";
    panel->prefabPath = kBuiltInPostProcessingPanel;
    panel->sceneRelX = 1.0f;
    phone.On([&](Engine::World&) {
      Data::DatabaseManager* db = ARCalibration::ARCalibrationManager::Instance()->databaseManager();
      for (const auto& station : db->stations())
        if (station->stationID.Text() == "001") {
          station->scenes.front()->objects.Add(room);
          station->scenes.front()->objects.Add(panel);
        }
      return true;
    });
  }
  template <class T>
  static T* Placed() {
    for (T* t : Engine::World::Current()->FindComponents<T>(true))
      if (!t->GetNode().Parent() || t->GetNode().Parent()->Name() != "BuiltInContentTemplates")
        if (t->GetNode().ActiveInHierarchy()) return t;
    return nullptr;
  }
};

TEST_F(AidedPhone, WallpaperRoomCoversTheWallAndThePanelSavesOnlyForTheOwner) {
  phone.Start();
  ASSERT_TRUE(RunUntil(phone, "map: 3 station markers placed", 10)) << phone.Dump();
  Furnish();
  EnterFirstStation(phone);
  Calibrate({&phone});
  ASSERT_EQ(Walk(phone, 60), GuidingLineWalk::Reached) << phone.Dump();
  Run(2.0);

  // The wallpaper room.
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "WallpaperOn"); })) << phone.Dump();
  ASSERT_TRUE(RunUntil(phone, "wallpaper: on", 1));
  EXPECT_TRUE(RunUntil(phone, "toast: Place the historic wallpaper anywhere", 2)) << phone.Dump();
  phone.On([](Engine::World& w) { return Platform::AR::ARSimulation::Of(w).AddWallInFront(2.0f); });
  Run(1.0);
  phone.On([](Engine::World&) {
    auto* highlighter = Placed<ARScene::ARGroundplaneHighlighter>();
    EXPECT_TRUE(highlighter);
    if (!highlighter) return true;
    EXPECT_EQ(highlighter->adaptedPlanes.size(), 1u);
    EXPECT_TRUE(highlighter->HasHighlight());
    Platform::AR::ARPlane* wall = highlighter->adaptedPlanes.empty() ? nullptr : highlighter->adaptedPlanes[0].Get();
    auto* cover = wall ? wall->GetNode().GetComponentInChildren<ARScene::MirvelVerticalPlaneMeshVisualizer>() : nullptr;
    EXPECT_TRUE(cover && cover->IsShown());
    if (cover) EXPECT_EQ(cover->Material()->MainTexture(), highlighter->wallwapers[0]);
    return true;
  });
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "NextWallpaper"); }));
  EXPECT_TRUE(RunUntil(phone, "wallpaper: 1 selected", 1));
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "WallpaperOff"); }));
  EXPECT_TRUE(RunUntil(phone, "wallpaper: off", 1));
  phone.On([](Engine::World&) {
    auto* highlighter = Placed<ARScene::ARGroundplaneHighlighter>();
    EXPECT_TRUE(highlighter && highlighter->adaptedPlanes.empty());
    return true;
  });

  // The panel: a visitor who owns nothing tunes the image but saves nothing.
  auto slide = [&](float value) {
    phone.On([value](Engine::World&) {
      auto* controller = Placed<ARScene::BloomDebugUIController>();
      EXPECT_TRUE(controller);
      if (!controller) return true;
      std::vector<Engine::Slider*> sliders = controller->GetNode().GetComponentsInChildren<Engine::Slider>();
      EXPECT_EQ(sliders.size(), 5u);
      if (!sliders.empty()) sliders[0]->SetValue(value);
      return true;
    });
  };
  slide(2.5f);
  Run(1.5);
  phone.On([&](Engine::World& w) {
    auto* controller = Placed<ARScene::BloomDebugUIController>();
    EXPECT_FLOAT_EQ(controller->GetNode().GetComponentInChildren<Engine::PostProcessVolume>()->profile->bloom->intensity,
                    2.5f);
    EXPECT_TRUE(panel->arTitle.empty());
    auto* editor = w.FindComponent<Editor::DeridiriManager>(true);
    EXPECT_FALSE(editor && editor->dataChanged);
    return true;
  });
  // The tour's owner signs in: the values go into the record for the editor to save.
  phone.On([](Engine::World& w) {
    auto* users = w.FindComponent<Data::UserManager>(true);
    users->isLoggedIn = true;
    users->currentUserPrefs = Data::UserPreferences{};
    users->currentUserPrefs->userEmail = "owner@example.org";
    ARCalibration::ARCalibrationManager::Instance()->databaseManager()->GetVarevedodoData()->login = "owner@example.org";
    return true;
  });
  slide(3.0f);
  Run(1.5);
  phone.On([&](Engine::World& w) {
    const auto stored = ARScene::BloomDebugUIController::PostProcessingSettings::FromJson(panel->arTitle.Text());
    EXPECT_TRUE(stored) << panel->arTitle.Text();
    if (stored) EXPECT_FLOAT_EQ(stored->bloomIntensity, 3.0f);
    auto* editor = w.FindComponent<Editor::DeridiriManager>(true);
    EXPECT_TRUE(editor && editor->dataChanged);
    return true;
  });

  // Closing AR with the wallpaper on takes the room, its walls and the rig down together.
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "WallpaperOn"); }));
  Run(1.0);
  ASSERT_TRUE(phone.On([](Engine::World& w) { return CloseAR(w); }));
  Run(2.0);
  phone.On([](Engine::World& w) {
    EXPECT_EQ(Placed<ARScene::ARGroundplaneHighlighter>(), nullptr);
    EXPECT_TRUE(w.FindComponents<ARScene::MirvelVerticalPlaneMeshVisualizer>(false).empty());
    return true;
  });
}

// The developer tools of a debug build: the mock position goes to the
// centre of the map as the visitor sees it, and the simulated site with its
// floor and marker copy switches on and off.
TEST(AppDeveloperTools, MockPositionAtTheMapCentreAndTheSimulatedSiteSwitches) {
  Device d;
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  ASSERT_TRUE(StartUpToTheMap(d, kPhoneFrame));
  auto* tools = d.world.FindComponent<ARCalibration::EditorArDebuggingManager>(true);
  auto* map = d.world.FindComponent<Platform::Map::MapView>(true);
  ASSERT_TRUE(tools && map);
  tools->GpsToMapCenter();
  const glm::dvec2 mock = Location::MapLocationService::Instance()->mockPosition;
  EXPECT_DOUBLE_EQ(mock.x, map->CenterLatitudeLongitude().x);
  EXPECT_DOUBLE_EQ(mock.y, map->CenterLatitudeLongitude().y);
  EXPECT_NEAR(mock.x, 48.2, 0.1) << "the sample tour's map";
  Engine::Node* site = tools->simulatedAREnvironment.Get();
  ASSERT_TRUE(site);
  EXPECT_FALSE(site->ActiveSelf());
  tools->ShowSimulatedAR(true);
  EXPECT_TRUE(site->ActiveInHierarchy());
  auto* environment = site->GetComponent<ARCalibration::SimulatedAREnvironmentController>();
  ASSERT_TRUE(environment && !environment->ARMarkers.empty());
  EXPECT_TRUE(environment->ARMarkers[0].Get()->GetNode().ActiveInHierarchy());
  tools->ShowSimulatedAR(false);
  EXPECT_FALSE(site->ActiveSelf());
}

// In a project whose site is modelled, the faked marker scan first glides
// the AR camera to its place before the marker copy, then calibrates.
TEST(AppDeveloperTools, AModelledSitesMarkerScanMovesTheCameraThenCalibrates) {
  Device d([](General::ProjectConfiguration& s) { s.projectName = "Tours"; });
  using Platform::Permissions::SimulatedPermissions;
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  ASSERT_TRUE(StartUpToTheMap(d, kPhoneFrame));
  ScenarioRunner runner{d.world, {kPhoneFrame, {}}};
  const ScenarioOutcome outcome = runner.Run(ParseSteps(R"([
    {"expect": {"transcript": "station markers placed"}, "within": 8},
    {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
    {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1},
    {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
    {"showFloor": 1.2}, {"wait": 2},
    {"fakeMarkerScan": true},
    {"expect": {"not": {"transcript": "ar: calibrated"}}, "within": 1.2},
    {"expect": {"transcript": "ar: calibrated"}, "within": 3}])"));
  EXPECT_EQ(outcome.Message(), "");
  const Platform::AR::Pose camera = Platform::AR::ARSimulation::Of(d.world).CameraPose();
  EXPECT_NEAR(camera.position.y, ARCalibration::EditorArDebuggingManager::kCameraHeight, 1e-3);
  EXPECT_NEAR(camera.position.z, 1.5f, 1e-3);
}

}  // namespace
}  // namespace Mirvel::App
