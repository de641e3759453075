/*
 * Shows simulated markers to the image manager and checks what it reports and which pose and state
 * each image has. SetUp starts tracking, installs a library with one image and subscribes a
 * handler that turns each change event into lists of names. A test shows, hides or removes
 * markers, steps frames and compares the reports, whose number tells in how many events something
 * was reported.
 */
#include <memory>
#include <string>
#include <vector>

#include "ARRigFixture.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

struct Report {
  // One change event, kept as names so that it can still be compared after an image has been
  // removed.
  std::vector<std::string> added, updated, removed;
};

class ARTrackedImageManagerTest : public ARRigFixture {
 protected:
  std::vector<Report> reports;

  void SetUp() override {
    StartTracking();
    auto library = std::make_shared<XRReferenceImageLibrary>();
    // Markers are matched to this entry by the name Station1; the guid and the size of 0.2 by 0.3
    // are read back from the tracked image.
    library->images.push_back({"guid-1", "Station1", glm::vec2(0.2f, 0.3f), "station1.png"});
    rig.trackedImages->referenceLibrary = library;
    rig.trackedImages->SetEnabled(true);
    rig.trackedImages->Own(
        rig.trackedImages->OnTrackedImagesChanged.Subscribe([this](const ARTrackedImagesChangedEventArgs& a) {
          auto names = [](const std::vector<ARTrackedImage*>& images) {
            std::vector<std::string> out;
            for (ARTrackedImage* i : images) out.push_back(i->ReferenceImage().name);
            return out;
          };
          reports.push_back({names(a.added), names(a.updated), names(a.removed)});
        }));
  }
  std::vector<std::string> One(const char* name) { return {name}; }
};

TEST_F(ARTrackedImageManagerTest, AMarkerInViewIsTrackedEveryFrameAndGoesLimitedOnceWhenItLeaves) {
  Pose pose;
  pose.position = glm::vec3(0.5f, -1.0f, 1.0f);
  pose.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
  sim.ShowMarker("Station1", pose);
  // It shares Station1's pose, so only its name can keep it out of the reports.
  sim.ShowMarker("NotInTheLibrary", pose);
  world.StepFrames(3, kFrame);
  // One report per frame: added in the first, updated in the next two.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].added, One("Station1"));
  EXPECT_EQ(reports[1].updated, One("Station1"));
  EXPECT_EQ(reports[2].updated, One("Station1"));

  // The pointer stays in use while the marker is hidden, but is not read after RemoveMarker().
  ARTrackedImage* image = rig.trackedImages->Find("Station1");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetTrackingState(), TrackingState::Tracking);
  EXPECT_EQ(image->ReferenceImage().guid, "guid-1");
  EXPECT_EQ(image->Size(), glm::vec2(0.2f, 0.3f));
  ExpectNear(image->WorldPose().position, pose.position);

  sim.HideMarker("Station1");
  world.StepFrames(3, kFrame);
  // Three frames without the marker add a single report, 3 + 1 = 4: the change to Limited is told
  // once and then there is silence.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[3].updated, One("Station1"));
  EXPECT_EQ(image->GetTrackingState(), TrackingState::Limited);
  // A hidden marker keeps its last known pose.
  ExpectNear(image->WorldPose().position, pose.position);

  sim.RemoveMarker("Station1");
  Frame();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[4].removed, One("Station1"));
  EXPECT_EQ(rig.trackedImages->Find("Station1"), nullptr);
}

TEST_F(ARTrackedImageManagerTest, APendingMarkerHasNoPoseUntilItIsConfirmed) {
  Pose pose;
  pose.position = glm::vec3(0.0f, 0.0f, 1.0f);
  // With two pending frames the image exists after the first step, is still pending after the
  // second and is confirmed by the third.
  sim.ShowMarker("Station1", pose, /*pendingFrames=*/2);
  Frame();
  ARTrackedImage* image = rig.trackedImages->Find("Station1");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->Pending());
  EXPECT_EQ(image->GetTrackingState(), TrackingState::None);
  ExpectNear(image->SessionPose().position, glm::vec3(0.0f));
  Frame();
  EXPECT_TRUE(image->Pending());
  // The single report dates from the first frame; the second pending frame adds none.
  EXPECT_EQ(reports.size(), 1u) << "nothing to report while pending";
  Frame();
  EXPECT_FALSE(image->Pending());
  EXPECT_EQ(image->GetTrackingState(), TrackingState::Tracking);
  ExpectNear(image->SessionPose().position, pose.position);
}

TEST_F(ARTrackedImageManagerTest, WithoutALibraryOrWhileDisabledNothingIsTracked) {
  sim.ShowMarker("Station1", sim.InFrontOfCamera(0.5f));
  rig.trackedImages->SetEnabled(false);
  world.StepFrames(3, kFrame);
  EXPECT_TRUE(reports.empty());
  // The library is taken away while the manager is off, so after enabling only its absence can
  // explain the silence.
  rig.trackedImages->referenceLibrary.reset();
  rig.trackedImages->SetEnabled(true);
  world.StepFrames(3, kFrame);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ARTrackedImageManagerTest, MakingContentAppearAtAMarkerBringsTheMarkerToTheContent) {
  Pose pose;
  pose.position = glm::vec3(1.0f, -1.2f, 2.0f);
  pose.rotation = glm::angleAxis(glm::radians(40.0f), glm::vec3(0, 1, 0));
  sim.ShowMarker("Station1", pose);
  Frame();
  Engine::Node* content = world.CreateNode("Content");
  content->SetPosition(glm::vec3(5.0f, 0.0f, -3.0f));
  content->SetRotation(glm::angleAxis(glm::radians(-70.0f), glm::vec3(0, 1, 0)));

  ARTrackedImage* image = rig.trackedImages->Find("Station1");
  // A copy taken before the call, since moving the origin also changes what WorldPose() returns.
  const Pose seen = image->WorldPose();
  rig.origin->MakeContentAppearAt(*content, seen.position, seen.rotation);
  ExpectNear(image->WorldPose().position, content->Position());
  // q and -q are the same rotation, hence the absolute value. A dot product of 0.99999 allows
  // about half a degree of difference.
  EXPECT_GT(std::abs(glm::dot(image->WorldPose().rotation, content->Rotation())), 0.99999f);
  SCOPED_TRACE("content stays where it is");
  ExpectNear(content->Position(), glm::vec3(5.0f, 0.0f, -3.0f));
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
