/*
 * Casts rays through the rig's raycast manager at simulated surfaces and checks the kind, id,
 * distance and pose of what comes back. SetUp puts one floor into the simulation and steps a
 * frame, so a test starts with tracking on and something to hit. The tests then vary the mask, add
 * a nearer surface, move the origin or stop tracking. They share one hits vector, which a later
 * cast overwrites, so results are read before the next cast.
 */
#include <vector>

#include "ARRigFixture.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

class ARRaycastManagerTest : public ARRigFixture {
 protected:
  std::vector<ARRaycastHit> hits;
  TrackableId floor = kInvalidTrackableId;

  void SetUp() override {
    StartTracking();
    rig.planes->SetEnabled(true);
    // A 2 x 2 m floor 1 m below the camera, its polygon a triangle inside that square.
    SimulatedPlane plane;
    plane.pose.position = glm::vec3(0.0f, -1.0f, 0.0f);
    plane.boundary = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}};
    floor = sim.AddPlane(plane);
    Frame();
  }
  // Straight down from (x, 0, z).
  Engine::Ray Down(float x, float z) const { return {glm::vec3(x, 0.0f, z), glm::vec3(0, -1, 0)}; }
};

TEST_F(ARRaycastManagerTest, ADetectedPlaneIsHitWithTheMostPreciseKindTheMaskAllows) {
  struct Case {
    const char* name;
    glm::vec2 at;
    TrackableType mask;
    TrackableType expected;
  };
  // The triangle's slanted edge runs along x + z = 0. (-0.5, -0.5) sums to -1 and lies inside;
  // (0.8, 0.8) sums to 1.6 and lies outside, yet within the square's limit of 1; x = 3 is past the
  // square but still on the endless plane.
  const Case cases[] = {
      {"inside the polygon", {-0.5f, -0.5f}, TrackableType::All, TrackableType::PlaneWithinPolygon},
      {"in the rectangle, outside the polygon", {0.8f, 0.8f}, TrackableType::All, TrackableType::PlaneWithinBounds},
      {"beyond the rectangle", {3.0f, 0.0f}, TrackableType::All, TrackableType::PlaneWithinInfinity},
      {"polygon only, outside it", {0.8f, 0.8f}, TrackableType::PlaneWithinPolygon, TrackableType::None},
      {"bounds only, inside the polygon", {-0.5f, -0.5f}, TrackableType::PlaneWithinBounds,
       TrackableType::PlaneWithinBounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool any = rig.raycasts->Raycast(Down(c.at.x, c.at.y), hits, c.mask);
    // The case before this one left a hit in the shared vector, so an empty vector shows that a
    // miss also clears old results.
    if (c.expected == TrackableType::None) {
      EXPECT_FALSE(any);
      EXPECT_TRUE(hits.empty());
      continue;
    }
    // A point inside the polygon also fits the bounds and the infinite plane, yet the plane may be
    // reported just once.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].hitType, c.expected);
    EXPECT_EQ(hits[0].trackableId, floor);
    EXPECT_NEAR(hits[0].distance, 1.0f, 1e-5f);
    ExpectNear(hits[0].pose.position, glm::vec3(c.at.x, -1.0f, c.at.y));
  }
}

TEST_F(ARRaycastManagerTest, HitsAreNearestFirstAndIncludeUndetectedSurfacesOnlyAsEstimated) {
  SimulatedPlane table;
  table.pose.position = glm::vec3(0.0f, -0.3f, 0.0f);
  table.boundary = ARSimulation::RectangleBoundary({1.0f, 1.0f});
  table.detectableFrom = 1e9;  // seen by depth, never detected as a plane
  sim.AddPlane(table);
  // The ray passes over the table and, as -0.2 - 0.2 is below 0, through the floor's triangle, so
  // both must be hit.
  ASSERT_TRUE(rig.raycasts->Raycast(Down(-0.2f, -0.2f), hits));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].hitType, TrackableType::PlaneEstimated);
  EXPECT_EQ(hits[0].trackableId, kInvalidTrackableId);
  EXPECT_NEAR(hits[0].distance, 0.3f, 1e-5f);
  EXPECT_EQ(hits[1].trackableId, floor);
  EXPECT_TRUE(rig.raycasts->Raycast(Down(-0.2f, -0.2f), hits, TrackableType::PlaneWithinPolygon));
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(ARRaycastManagerTest, AScreenPointRaysThroughTheARCameraAndTheMovedOrigin) {
  // Look straight down; the screen centre then hits the floor under the camera.
  sim.cameraOffset.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
  rig.origin->GetNode().SetPosition(glm::vec3(10.0f, 0.0f, 0.0f));
  Frame();
  const glm::vec2 centre(rig.camera->pixelWidth * 0.5f, rig.camera->pixelHeight * 0.5f);
  ASSERT_TRUE(rig.raycasts->Raycast(centre, hits, TrackableType::PlaneWithinPolygon));
  ExpectNear(hits[0].pose.position, glm::vec3(10.0f, -1.0f, 0.0f), 1e-3f);
  // The 10 m shift of the origin shows in the world pose only; the session pose stays at x = 0.
  ExpectNear(hits[0].sessionPose.position, glm::vec3(0.0f, -1.0f, 0.0f), 1e-3f);
}

TEST_F(ARRaycastManagerTest, NothingIsHitWhileTrackingIsLostOrTheManagerIsOff) {
  sim.LoseTracking();
  Frame();
  EXPECT_FALSE(rig.raycasts->Raycast(Down(-0.5f, -0.5f), hits));
  sim.RegainTracking();
  // Tracking has to be back before the manager is switched off, or the second miss could still
  // come from lost tracking.
  world.RunFor(sim.initializingSeconds + 0.05, kFrame);
  rig.raycasts->SetEnabled(false);
  EXPECT_FALSE(rig.raycasts->Raycast(Down(-0.5f, -0.5f), hits));
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
