/*
 * Checks the developer tools that create random stations, jump to a station and move the simulated
 * camera to a code or marker. Both tool components sit on one node and work through the fixture's
 * calibration manager. Their effects are read from the station database, the current content and
 * the simulated camera. Scene building can be held back and camera moves take simulated time, so
 * the order of Build and Run calls decides which stage a check sees.
 */
#include "ar/calibration/DeveloperARTools.h"

#include <gtest/gtest.h>

#include "ARSessionTestSupport.h"
#include "engine/MathUtil.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

struct DeveloperTools : ARManagerFixture {
  EditorArDebuggingManager* tools = nullptr;
  DebugStationChange* change = nullptr;
  void SetUp() override {
    // The start point is set before the base SetUp runs; random stations are later expected within
    // 0.01 degrees of these two values.
    settings->mapStartingLat = "48.2085";
    settings->mapStartingLon = "16.3725";
    ARManagerFixture::SetUp();
    world.Build([this] {
      Engine::Node* node = world.CreateNode("DeveloperTools");
      tools = node->AddComponent<EditorArDebuggingManager>();
      tools->arCalibrationManager = manager->Weak<ARCalibrationManager>();
      change = node->AddComponent<DebugStationChange>();
      change->arCalibrationManager = manager->Weak<ARCalibrationManager>();
    });
    Frames(1);
  }
};

TEST_F(DeveloperTools, RandomStationsLieAroundTheStartPointWithOneChangeEvent) {
  int changes = 0;
  auto token = db->OnDatabaseChanged.Subscribe([&changes] { ++changes; });
  tools->CreateRandomStations(3);
  // The database begins with three stations and the new ones are appended, so 3 + 3 gives 6 and
  // the new ones have indices 3 to 5.
  ASSERT_EQ(db->stations().size(), 6u);
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_NEAR(db->stations()[i]->latitude, 48.2085, 0.01);
    EXPECT_NEAR(db->stations()[i]->longitude, 16.3725, 0.01);
  }
  EXPECT_EQ(changes, 1);
  tools->CreateRandomStations(0);
  EXPECT_EQ(db->stations().size(), 6u);
  EXPECT_EQ(changes, 2) << "none created, the change is still raised";
  token.Remove();
}

TEST_F(DeveloperTools, StationJumpKeepsTheDemoOrderAndRefusesWhatItCannotDo) {
  EnterAR();
  // Holding the build back makes the time between a jump and its finished content visible; Build
  // then completes it.
  scenes->buildAtOnce = false;
  EXPECT_EQ(change->ChangeStation("009"), StationSwitchResult::NotFound);
  EXPECT_EQ(content->currentStation, Station(1));
  // From "001" only "002" may follow: "003" rebuilds "001".
  EXPECT_EQ(change->ChangeStation("003"), StationSwitchResult::Guarded);
  // The current station is unchanged, yet its content is being rebuilt, which is why AR goes off
  // below.
  EXPECT_EQ(content->currentStation, Station(1));
  EXPECT_FALSE(manager->IsAREnabled()) << "off until the content is built";
  scenes->Build();
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_EQ(change->ChangeStation("002"), StationSwitchResult::Started);
  EXPECT_EQ(content->currentStation, Station(2));
  EXPECT_EQ(content->currentScene, Station(2)->scenes.front());
  scenes->Build();
  EXPECT_TRUE(manager->IsAREnabled());
}

TEST_F(DeveloperTools, AProjectsSimulatedSiteTakesTheCameraToTheCodeOrMarkerFirst) {
  settings->projectName = "Tours";
  // The four values are x, z, pitch and yaw: {0.5, 1.5, 10, 90} becomes position (0.5, 1.4, 1.5)
  // with pitch 10 and yaw 90. Index 2 serves the code of station 2, index 0 the marker.
  tools->simulatedCameraPoses["Tours"][2] = {0.5f, 1.5f, 10.0f, 90.0f};
  tools->simulatedCameraPoses["Tours"][0] = {0.0f, -1.0f, 0.0f, 180.0f};
  EnterAR();
  const Platform::AR::Pose before = sim.CameraPose();
  tools->QRMarker(2);
  Run(0.4);
  EXPECT_EQ(sim.CameraPose().position, before.position) << "half a second before it moves";
  EXPECT_EQ(content->currentStation, Station(1));
  Run(1.2);
  EXPECT_NEAR(glm::distance(sim.CameraPose().position, glm::vec3(0.5f, 1.4f, 1.5f)), 0.0f, 1e-3);
  EXPECT_NEAR(Engine::Math::QuatToEuler(sim.CameraPose().rotation).y, 90.0f, 0.1);
  EXPECT_NEAR(Engine::Math::QuatToEuler(sim.CameraPose().rotation).x, 10.0f, 0.1);
  EXPECT_EQ(content->currentStation, Station(2)) << "the code seen selects its station";

  tools->ARMarker001();
  Run(0.4);
  // The marker must not appear before the camera has moved, so it is still absent after 0.4 s.
  EXPECT_EQ(sim.Markers().count(EditorArDebuggingManager::kMarkerName), 0u);
  Run(1.2);
  EXPECT_NEAR(glm::distance(sim.CameraPose().position, glm::vec3(0.0f, 1.4f, -1.0f)), 0.0f, 1e-3);
  EXPECT_EQ(sim.Markers().count(EditorArDebuggingManager::kMarkerName), 1u) << "the marker in view at the end";

  // A project without a modelled site: the code selects its station at once.
  settings->projectName = "Sample";
  const Platform::AR::Pose still = sim.CameraPose();
  tools->QRMarker(3);
  EXPECT_EQ(content->currentStation, Station(3));
  Run(2.0);
  EXPECT_EQ(sim.CameraPose().position, still.position);
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
