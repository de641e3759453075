/*
 * Checks the wallpaper room in three layers: the floor hull as a pure function, the wall mesh
 * builder on its own, and then the whole component in a simulated AR session. The session tests
 * share one fixture: Place builds the room and wires its references, StandOnFloorWithAWall gives
 * the session a floor and a wall, and Toggle switches the highlight on or off. Place has to come
 * first, because it fills the pointers the other steps use. Simulated changes to planes or camera
 * are followed by a few frames before they are checked, while the effects of switching off are
 * checked at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ar/calibration/ARSessionTestSupport.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARGroundplaneHighlighter.h"
#include "ar/scene/MirvelVerticalPlaneMeshVisualizer.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"

namespace Mirvel::ARScene {
namespace {

using ARCalibration::Testing::ARManagerFixture;

TEST(PlaneHighlighterHull, RingOfOuterPointsInTheFloorPlane) {
  struct Case {
    const char* what;
    std::vector<glm::vec3> points;
    std::size_t hullSize;
  };
  // Only x and z count for the hull. In the third case the point (3, 0.5) lies beyond the edge x =
  // 1, yet the corners (1, 0) and (1, 1) stay on the ring: the line from (0, 0) to (3, 0.5) passes
  // x = 1 at z = 0.17, above the first corner, and the far side mirrors it. That gives 5 points.
  // The last two cases enclose no area, and the result is an empty hull rather than a degenerate
  // ring.
  const std::vector<Case> cases = {
      {"square with its midpoint", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 0, 0.5f}}, 4},
      {"height is ignored", {{0, 5, 0}, {1, -2, 0}, {0, 1, 1}}, 3},
      {"a walked point outside grows it", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {3, 0, 0.5f}}, 5},
      {"collinear points span nothing", {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}, 0},
      {"duplicates count once", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    const auto hull = ARGroundplaneHighlighter::ConvexHull(c.points);
    EXPECT_EQ(hull.size(), c.hullSize) << c.what;
    // Counter-clockwise seen from above (x right, z up): positive area.
    double area = 0;
    // Shoelace sum, giving twice the signed area: 2 for the unit square. The modulo joins the last
    // point to the first; without it the closing edge would be left out.
    for (std::size_t i = 0; i < hull.size(); ++i) {
      const auto& a = hull[i];
      const auto& b = hull[(i + 1) % hull.size()];
      area += a.x * b.z - b.x * a.z;
    }
    // An empty hull has area 0 and would fail the strict comparison, so only real rings have their
    // winding checked.
    if (!hull.empty()) EXPECT_GT(area, 0) << c.what;
  }
}

TEST(PlaneHighlighterMesh, WallMeshIsAFanAndRefusesTinyOrBrokenOutlines) {
  Engine::Mesh mesh;
  const std::vector<glm::vec2> square = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // The quaternion takes w first, so (1, 0, 0, 0) is no rotation and the vertices can be compared
  // directly with the outline. Four corners plus the centre at index 0 make 5 vertices, and one
  // triangle per edge makes 4 * 3 = 12 indices.
  ASSERT_TRUE(MirvelVerticalPlaneMeshVisualizer::GenerateMesh(mesh, square, glm::vec3(0), glm::quat(1, 0, 0, 0), 1e-6f));
  EXPECT_EQ(mesh.Vertices().size(), 5u);
  EXPECT_EQ(mesh.Triangles().size(), 12u);
  EXPECT_EQ(mesh.Vertices()[0], glm::vec3(0));
  EXPECT_EQ(mesh.Vertices()[1], glm::vec3(-1, 0, -1)) << "boundary (x, y) lies at (x, 0, y)";
  Engine::Mesh untouched;
  EXPECT_FALSE(MirvelVerticalPlaneMeshVisualizer::GenerateMesh(untouched, {{0, 0}, {1, 0}}, glm::vec3(0),
                                                               glm::quat(1, 0, 0, 0), 1e-6f));
  // Three points would be enough for a fan, but this triangle has an area of only 5e-9. Its sides
  // of 1e-4 are longer than the 1e-6 passed in, so a plain length comparison would not refuse it.
  // Both refusals must also leave the mesh as it was, which the empty vertex list shows.
  EXPECT_FALSE(MirvelVerticalPlaneMeshVisualizer::GenerateMesh(untouched, {{0, 0}, {1e-4f, 0}, {0, 1e-4f}},
                                                               glm::vec3(0), glm::quat(1, 0, 0, 0), 1e-6f));
  EXPECT_TRUE(untouched.Vertices().empty());
}

// Every call makes a separate texture object. The tests compare pointers, so two papers differ
// even though their size is the same.
std::shared_ptr<Engine::Texture2D> Paper(int n) {
  auto t = std::make_shared<Engine::Texture2D>(2, 2);
  t->name = "Wallpaper" + std::to_string(n);
  return t;
}

// Fixture for the room component on top of the AR session fixture. The raw pointers only observe
// nodes created in the world, and a second Place in the same test redirects them to the newer room
// while the earlier one stays in the world.
struct Highlighter : ARManagerFixture {
  ARGroundplaneHighlighter* room = nullptr;
  MirvelVerticalPlaneMeshVisualizer* wallTemplate = nullptr;
  Engine::Node* tap = nullptr;
  Engine::Node* close = nullptr;
  Engine::Node* selector = nullptr;
  Engine::MeshRenderer* roll = nullptr;

  void Place(int wallpapers) {
    world.Build([&] {
      Engine::Node* root = world.CreateNode("WallpaperRoom");
      room = root->AddComponent<ARGroundplaneHighlighter>();
      room->arCalibrationManager = manager->Weak<ARCalibration::ARCalibrationManager>();
      room->highlightMaterial = std::make_shared<Engine::Material>("Highlight");
      for (int i = 0; i < wallpapers; ++i) room->wallwapers.push_back(Paper(i));
      tap = world.CreateNode("WallpaperOn", root);
      close = world.CreateNode("WallpaperOff", root);
      close->SetActive(false);
      // The selector sits under a holder that starts inactive. Switching the room on is expected
      // to activate this parent, so the tests look at the selector's parent and not at the
      // selector itself.
      Engine::Node* holder = world.CreateNode("SelectorHolder", root);
      holder->SetActive(false);
      selector = world.CreateNode("Selector", holder);
      roll = world.CreateNode("PaperRoll", root)->AddComponent<Engine::MeshRenderer>();
      roll->SetSharedMaterial(std::make_shared<Engine::Material>("Roll"));
      Engine::Node* wall = world.CreateNode("WallVisualizer", root);
      wall->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(std::make_shared<Engine::Material>("Wall"));
      wall->AddComponent<Engine::LineRenderer>();
      wallTemplate = wall->AddComponent<MirvelVerticalPlaneMeshVisualizer>();
      // The template stays inactive and hangs under the room, not under a plane, so Visualizers
      // never counts it.
      wall->SetActive(false);
      room->tapTarget = tap->Weak();
      room->closeTarget = close->Weak();
      room->wallpaperSelector = selector->Weak();
      room->paperRoll = roll->Weak<Engine::MeshRenderer>();
      room->verticalPlaneMeshVisualizerPrefab = wallTemplate->Weak<MirvelVerticalPlaneMeshVisualizer>();
    });
    Frames(1);
  }
  std::vector<Platform::AR::ARPlane*> Planes() {
    return manager->ARSetup()->arPlaneManager.Get()->Trackables();
  }
  // Counts visualizers below the tracked planes only. The total therefore shows both a wall
  // covered twice and a floor covered by mistake.
  int Visualizers() {
    int n = 0;
    for (Platform::AR::ARPlane* p : Planes())
      n += static_cast<int>(p->GetNode().GetComponentsInChildren<MirvelVerticalPlaneMeshVisualizer>(true).size());
    return n;
  }
  // Call after Place. Detection is on when this returns, so a test that needs it off has to
  // disable it afterwards.
  void StandOnFloorWithAWall() {
    EnterAR();
    FindFloor();
    sim.AddWallInFront(2.0f);
    manager->EnablePlaneDetection();
    Frames(2);
  }
};

TEST_F(Highlighter, SwitchingWallpapersTurnsTheSelectorAndRetexturesEverything) {
  Place(3);
  EXPECT_EQ(room->highlightMaterial->GetTexture("_Main"), room->wallwapers[0]);
  // Each switch turns the selector back by 360 / 3 = 120 degrees and moves the index on by one,
  // wrapping after 2. From 0 the first target is 240, then 120, then a full 360, which reads back
  // as 0; hence the fmod in the comparison. The fourth entry shows that the cycle starts over.
  const std::vector<std::pair<float, int>> expected = {{240, 1}, {120, 2}, {360, 0}, {240, 1}};
  for (const auto& [angle, index] : expected) {
    room->SwitchWallpaper();
    // The angle is compared with its final value, so the turn must have ended before the checks.
    Run(3.1);
    EXPECT_EQ(room->currentWallpaperIndex, index);
    EXPECT_NEAR(selector->LocalEulerAngles().y, std::fmod(angle, 360.0f), 0.01);
    EXPECT_EQ(room->highlightMaterial->GetTexture("_Main"), room->wallwapers[index]);
    EXPECT_EQ(wallTemplate->Material()->MainTexture(), room->wallwapers[index]);
    EXPECT_EQ(roll->SharedMaterial()->MainTexture(), room->wallwapers[index]);
  }
}

TEST_F(Highlighter, OneWallpaperStaysAndNoneShowsNothing) {
  Place(1);
  room->SwitchWallpaper();
  Run(3.1);
  EXPECT_EQ(room->currentWallpaperIndex, 0);
  EXPECT_NEAR(selector->LocalEulerAngles().y, 0.0f, 0.01) << "turned to 360";

  // With no wallpapers there is neither an angle to divide nor an index to advance: the switch
  // must leave the index at 0 and the material without a texture.
  Place(0);
  room->SwitchWallpaper();
  Run(0.5);
  EXPECT_EQ(room->currentWallpaperIndex, 0);
  EXPECT_FALSE(room->highlightMaterial->GetTexture("_Main"));
  StandOnFloorWithAWall();
  room->Toggle();
  Frames(2);
  EXPECT_TRUE(room->HasHighlight()) << "the highlight is built, only without a picture";
}

TEST_F(Highlighter, OnOffOnCoversEveryWallOnceAndSeedsANewFloor) {
  Place(3);
  StandOnFloorWithAWall();
  // Detection is turned off first so that the check after Toggle proves the room turns it on
  // itself. The ASSERT guards this starting point.
  manager->DisablePlaneDetection(false);
  ASSERT_FALSE(manager->isPlaneDetectionEnabled);
  room->Toggle();
  EXPECT_TRUE(manager->isPlaneDetectionEnabled);
  EXPECT_EQ(toasts->terms.back(), ARGroundplaneHighlighter::kPlaceWallpaperTerm);
  EXPECT_FALSE(tap->ActiveSelf());
  EXPECT_TRUE(close->ActiveSelf());
  EXPECT_TRUE(selector->Parent()->ActiveSelf());
  Frames(2);
  EXPECT_EQ(Visualizers(), 1) << "the wall, not the floor";
  ASSERT_EQ(room->adaptedPlanes.size(), 1u);
  ASSERT_TRUE(room->HasHighlight());
  EXPECT_EQ(room->meshPoints.size(), 4u);
  const float floorY = manager->lowestGroundPlane.Get()->GetNode().Position().y;
  for (const auto& p : room->meshPoints) EXPECT_NEAR(p.y, floorY, 1e-4) << "the seed lies on the floor";

  // The wall grows: reported as updated, it keeps its one visualizer.
  Platform::AR::ARPlane* wall = room->adaptedPlanes[0].Get();
  // Starts from a copy of the simulated wall and replaces only its boundary. Sending it under the
  // same id makes it an update of the known plane instead of a new wall.
  Platform::AR::SimulatedPlane grown = *sim.FindPlane(wall->Id());
  grown.boundary = Platform::AR::ARSimulation::RectangleBoundary({5.0f, 2.5f});
  sim.UpdatePlane(wall->Id(), grown);
  Frames(2);
  EXPECT_EQ(Visualizers(), 1);
  auto* shown = wall->GetNode().GetComponentInChildren<MirvelVerticalPlaneMeshVisualizer>(true);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->IsShown());
  EXPECT_NEAR(shown->mesh()->GetBounds().size.x, 5.0f, 1e-3) << "the mesh follows the boundary";
  EXPECT_EQ(shown->GetNode().GetComponent<Engine::LineRenderer>()->PositionCount(), 4);

  // No frame runs between this call and the checks, so the visualizers, the highlight and the
  // collected points have to be gone when Toggle returns.
  room->Toggle();
  EXPECT_EQ(Visualizers(), 0);
  EXPECT_FALSE(room->HasHighlight());
  EXPECT_TRUE(room->points.empty());
  EXPECT_TRUE(tap->ActiveSelf());
  EXPECT_FALSE(close->ActiveSelf());
  EXPECT_TRUE(manager->isPlaneDetectionEnabled) << "detection is not switched off again";

  room->Toggle();
  Frames(2);
  EXPECT_EQ(Visualizers(), 1);
  EXPECT_EQ(room->meshPoints.size(), 4u) << "a new seed square";
}

TEST_F(Highlighter, WalkingAMetreAddsAFloorPoint) {
  Place(1);
  StandOnFloorWithAWall();
  room->Toggle();
  Frames(2);
  const glm::vec3 start = room->playerPosition;
  Platform::AR::Pose pose = sim.CameraPose();
  pose.position += glm::vec3(0.8f, 0.0f, 0.0f);
  sim.SetCameraPose(pose);
  Frames(2);
  // Nothing was added at 0.8 m, so the distance still counts from the seed. The pose is a local
  // copy that keeps its first shift, and the next step puts the camera 0.8 + 1.5 = 2.3 m from the
  // start. That point lies outside the seed square and becomes the fifth corner.
  EXPECT_EQ(room->meshPoints.size(), 4u) << "0.8 m is not enough";
  pose.position += glm::vec3(1.5f, 0.0f, 0.0f);
  sim.SetCameraPose(pose);
  Frames(2);
  EXPECT_EQ(room->meshPoints.size(), 5u);
  EXPECT_GT(room->midPoint.x, start.x);
  auto* renderer = room->GetNode().GetComponent<Engine::MeshRenderer>();
  ASSERT_TRUE(renderer && renderer->GetMesh());
  EXPECT_EQ(renderer->GetMesh()->Triangles().size(), 15u) << "a fan of five triangles";
  EXPECT_EQ(renderer->SharedMaterial(), room->highlightMaterial);
}

TEST_F(Highlighter, MergedWallsGoAndDisablingTheRoomLeavesNothing) {
  Place(1);
  StandOnFloorWithAWall();
  room->Toggle();
  Frames(2);
  ASSERT_EQ(Visualizers(), 1);
  Platform::AR::ARPlane* wall = room->adaptedPlanes[0].Get();
  auto* shown = wall->GetNode().GetComponentInChildren<MirvelVerticalPlaneMeshVisualizer>(true);
  shown->SetTrackingStateVisibilityThreshold(Platform::AR::TrackingState::Tracking);
  // Compared with the state the plane reports right now, so the check holds whichever state the
  // simulation gives. Lowering the threshold to Limited must then show the wall in either case.
  EXPECT_EQ(shown->IsShown(), wall->GetTrackingState() == Platform::AR::TrackingState::Tracking);
  shown->SetTrackingStateVisibilityThreshold(Platform::AR::TrackingState::Limited);
  EXPECT_TRUE(shown->IsShown());

  // Merged into another plane, the wall goes with its visualizer.
  sim.RemovePlane(wall->Id(), manager->lowestGroundPlane.Get()->Id());
  Frames(2);
  EXPECT_TRUE(room->adaptedPlanes.empty());
  EXPECT_EQ(Visualizers(), 0);
  sim.AddWallInFront(3.0f);
  Frames(2);
  ASSERT_EQ(Visualizers(), 1) << "a new wall is covered while on";

  // Deactivating the node has to do the same clean-up as switching off by Toggle, again without
  // waiting for a frame.
  room->GetNode().SetActive(false);
  EXPECT_EQ(Visualizers(), 0) << "switched off on disable";
  EXPECT_FALSE(room->isActive);
}

}  // namespace
}  // namespace Mirvel::ARScene
