/*
 * Drives simulated planes through frames and checks what the plane manager, and the anchor manager
 * beside it, report and keep. The fixture starts tracking, enables plane detection and records the
 * ids of each plane report. A test changes the simulation, steps a frame so the managers notice,
 * then compares the recorded ids and the trackables' own state. Changes to the simulation show up
 * only after such a frame.
 */
#include <vector>

#include "ARRigFixture.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

class ARPlaneManagerTest : public ARRigFixture {
 protected:
  std::vector<ARPlanesChangedEventArgs> reports;
  // Ids, as the pointers of removed planes die with their nodes.
  std::vector<std::vector<TrackableId>> added, updated, removed;

  void SetUp() override {
    StartTracking();
    rig.planes->SetEnabled(true);
    rig.planes->Own(rig.planes->OnPlanesChanged.Subscribe([this](const ARPlanesChangedEventArgs& a) {
      auto ids = [](const std::vector<ARPlane*>& planes) {
        std::vector<TrackableId> out;
        for (ARPlane* p : planes) out.push_back(p->Id());
        return out;
      };
      // Each report adds one entry to all three lists, even an empty one, so the same index in
      // each belongs to the same report.
      added.push_back(ids(a.added));
      updated.push_back(ids(a.updated));
      removed.push_back(ids(a.removed));
    }));
  }
};

TEST_F(ARPlaneManagerTest, AFloorBelowTheCameraIsAddedOnceThenUpdatedWhenItGrows) {
  sim.cameraOffset.position = glm::vec3(0.0f, 1.5f, 0.0f);
  Frame();
  // The camera was raised to 1.5 m, so a floor 1.2 m below it lies at height 0.3, the centre
  // expected further down.
  const TrackableId floor = sim.AddFloorBelowCamera(1.2f, {2.0f, 3.0f});
  Frame();
  Frame();
  ASSERT_EQ(added.size(), 1u) << "one report: nothing changed in the second frame";
  EXPECT_EQ(added[0], std::vector<TrackableId>{floor});

  ARPlane* plane = rig.planes->GetPlane(floor);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->Alignment(), PlaneAlignment::HorizontalUp);
  EXPECT_EQ(plane->Classification(), PlaneClassification::Floor);
  ExpectNear(plane->Center(), glm::vec3(0.0f, 0.3f, 0.0f));
  EXPECT_EQ(plane->Size(), glm::vec2(2.0f, 3.0f));
  EXPECT_EQ(plane->GetNode().Parent(), rig.trackables);

  int boundaryChanges = 0;
  plane->Own(plane->OnBoundaryChanged.Subscribe([&](ARPlane&) { ++boundaryChanges; }));
  // A copy of the simulated plane is edited and handed back, so the change counts only from
  // UpdatePlane on.
  SimulatedPlane grown = *sim.FindPlane(floor);
  grown.boundary = ARSimulation::RectangleBoundary({4.0f, 3.0f});
  sim.UpdatePlane(floor, grown);
  Frame();
  // Size 2 counts reports, not updates: the first report left an empty entry here, and the growth
  // is at index 1.
  ASSERT_EQ(updated.size(), 2u);
  EXPECT_EQ(updated[1], std::vector<TrackableId>{floor});
  EXPECT_TRUE(added[1].empty());
  EXPECT_EQ(boundaryChanges, 1);
  EXPECT_EQ(plane->Size(), glm::vec2(4.0f, 3.0f));
}

TEST_F(ARPlaneManagerTest, DetectionReportsOnlyTheAskedAlignmentsOnceDetectableAndWhileEnabled) {
  rig.planes->requestedDetectionMode = PlaneDetectionMode::Horizontal;
  const TrackableId wall = sim.AddWallInFront(2.0f);
  // The last argument delays detection by 1 s. At 0.5 s the floor is still hidden; at 1.5 s it
  // could be found, but the manager is off.
  const TrackableId late = sim.AddFloorBelowCamera(1.2f, {4.0f, 4.0f}, 1.0);
  world.RunFor(0.5, kFrame);
  EXPECT_TRUE(added.empty()) << "a wall is not horizontal; the floor is not detectable yet";
  rig.planes->SetEnabled(false);
  EXPECT_EQ(rig.planes->CurrentDetectionMode(), PlaneDetectionMode::None);
  world.RunFor(1.0, kFrame);
  EXPECT_TRUE(added.empty()) << "disabled";
  rig.planes->SetEnabled(true);
  rig.planes->requestedDetectionMode = PlaneDetectionMode::Everything;
  Frame();
  ASSERT_EQ(added.size(), 1u);
  // Both planes come in a single report, in the order they were created, the wall now being among
  // the asked alignments.
  EXPECT_EQ(added[0], (std::vector<TrackableId>{wall, late}));
  EXPECT_EQ(rig.planes->GetPlane(wall)->Alignment(), PlaneAlignment::Vertical);
}

TEST_F(ARPlaneManagerTest, ARemovedPlaneIsReportedThenDestroyedUnlessItsNodeIsKept) {
  const TrackableId kept = sim.AddFloorBelowCamera(1.2f);
  const TrackableId dropped = sim.AddWallInFront(2.0f);
  Frame();
  // Weak pointers, because one of the planes is destroyed during the test and a plain pointer to
  // it would dangle.
  Engine::WeakPtr<ARPlane> keptPlane = rig.planes->GetPlane(kept)->Weak<ARPlane>();
  Engine::WeakPtr<ARPlane> droppedPlane = rig.planes->GetPlane(dropped)->Weak<ARPlane>();
  keptPlane->destroyOnRemoval = false;

  sim.RemovePlane(kept);
  sim.RemovePlane(dropped, kept);
  Frame();
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[1], (std::vector<TrackableId>{kept, dropped}));
  // The kept plane leaves the manager's collection as well; only its node lives on.
  EXPECT_EQ(rig.planes->TrackableCount(), 0u);
  ASSERT_TRUE(keptPlane);
  EXPECT_EQ(keptPlane->GetTrackingState(), TrackingState::None);
  EXPECT_FALSE(droppedPlane) << "destroyed at the end of the frame";
  Frame();
  EXPECT_EQ(removed.size(), 2u) << "reported once";
}

TEST_F(ARPlaneManagerTest, AnAttachedAnchorMovesWithItsPlaneAndGoesWithIt) {
  const TrackableId floor = sim.AddFloorBelowCamera(1.2f);
  Frame();
  ARPlane* plane = rig.planes->GetPlane(floor);
  std::vector<ARAnchorsChangedEventArgs> anchorReports;
  std::vector<TrackableId> anchorRemoved;
  rig.anchors->Own(rig.anchors->OnAnchorsChanged.Subscribe([&](const ARAnchorsChangedEventArgs& a) {
    anchorReports.push_back(a);
    // Ids are taken inside the handler, while the removed anchors still exist. The stored reports
    // hold plain pointers, so only their list sizes are read later.
    for (ARAnchor* r : a.removed) anchorRemoved.push_back(r->Id());
  }));
  ARAnchor* anchor = rig.anchors->AttachAnchor(*plane, {plane->Center() + glm::vec3(1, 0, 0), {}});
  ASSERT_NE(anchor, nullptr);
  EXPECT_TRUE(anchor->Pending());
  // Kept now, because the anchor must not be touched once it has been removed with its plane.
  const TrackableId id = anchor->Id();
  Frame();
  ASSERT_EQ(anchorReports.size(), 1u);
  EXPECT_EQ(anchorReports[0].added.size(), 1u);
  EXPECT_FALSE(anchor->Pending());
  EXPECT_EQ(anchor->GetTrackingState(), TrackingState::Tracking);

  SimulatedPlane raised = *sim.FindPlane(floor);
  raised.pose.position.y += 0.5f;
  sim.UpdatePlane(floor, raised);
  Frame();
  ASSERT_EQ(anchorReports.size(), 2u);
  EXPECT_EQ(anchorReports[1].updated.size(), 1u);
  // The centre is read again after the plane rose by 0.5 m, so the anchor must have risen equally
  // and kept its 1 m offset.
  ExpectNear(anchor->WorldPose().position, plane->Center() + glm::vec3(1, 0, 0));

  sim.RemovePlane(floor);
  // Two frames leave time for the plane's removal to carry over to the anchor and be reported.
  world.StepFrames(2, kFrame);
  EXPECT_EQ(anchorRemoved, std::vector<TrackableId>{id});
  EXPECT_EQ(rig.anchors->GetAnchor(id), nullptr);
}

TEST_F(ARPlaneManagerTest, AnchorsNeedTrackingAndAFreeAnchorIsLimitedWhileTrackingIsLost) {
  // This anchor is attached to no plane, so its state depends on the session's tracking alone.
  ARAnchor* anchor = rig.anchors->AddAnchor({glm::vec3(0, 0, 2), {}});
  ASSERT_NE(anchor, nullptr);
  Frame();
  sim.LoseTracking();
  Frame();
  EXPECT_EQ(anchor->GetTrackingState(), TrackingState::Limited);
  EXPECT_EQ(rig.anchors->AddAnchor({}), nullptr) << "not while tracking is lost";
  // Removing an anchor must work even while tracking is lost, although adding one does not.
  EXPECT_TRUE(rig.anchors->TryRemoveAnchor(*anchor));
  Frame();
  EXPECT_TRUE(rig.anchors->Trackables().empty());
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
