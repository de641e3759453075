/*
 * Shows simulated pictures to a MarkerCalibration and checks which ones it accepts, the pose it
 * reports and when it stops listening. Begin installs a callback that appends to results, and the
 * following frames carry the picture reports to the method. An accepted picture gives one Success
 * and leaves the method idle, while EndCalibration can give a Canceled instead. Simulated markers
 * are placed in session space but results are in world space, so the two must be converted before
 * they are compared.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MarkerTestRig.h"
#include "ar/calibration/MarkerCalibration.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

using Platform::AR::Pose;
using Platform::AR::Testing::ExpectNear;

// Yaw turns about the vertical axis and Tilt about the x axis. In Yaw(a) * Tilt(b) the tilt is
// applied first, then the turn.
glm::quat Yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }
glm::quat Tilt(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0)); }

// The direction a rotation faces, on the ground.
glm::vec3 Heading(const glm::quat& q) {
  // Forward is +Z. A rotation that faces straight up or down would leave a zero vector here, which
  // cannot be normalised, so use this only for poses that face some way along the ground.
  glm::vec3 f = q * glm::vec3(0, 0, 1);
  f.y = 0.0f;
  return glm::normalize(f);
}

class MarkerCalibrationTest : public MarkerTestRig {
 protected:
  MarkerCalibration* method = nullptr;
  std::vector<CalibrationData> results;

  void SetUp() override {
    MarkerTestRig::SetUp();
    if (HasFatalFailure()) return;
    auto library = std::make_shared<Platform::AR::XRReferenceImageLibrary>();
    // Tests pass these names to ShowMarker and Find, so they must match exactly.
    library->images.push_back({"guid-a", "MarkerA", glm::vec2(0.3f, 0.3f), "a.png"});
    library->images.push_back({"guid-b", "MarkerB", glm::vec2(0.3f, 0.3f), "b.png"});
    rig.trackedImages->referenceLibrary = library;
    method = world.CreateNode("Marker Calibration")->AddComponent<MarkerCalibration>();
    Frame();
  }
  void Begin() {
    method->BeginCalibration([this](const CalibrationData& d) { results.push_back(d); });
  }
  static Pose At(glm::vec3 position, glm::quat rotation) { return Pose{position, rotation}; }
};

TEST_F(MarkerCalibrationTest, AMarkerInViewGivesItsPoseWithTheTiltRemovedAndTheContentLandsOnIt) {
  const struct {
    const char* name;
    float originYaw;  // a session origin already turned by an earlier calibration
    float markerYaw, markerTilt;
  } cases[] = {{"level marker", 0.0f, 40.0f, 0.0f}, {"tilted marker", 0.0f, 40.0f, 10.0f},
               {"turned origin", 90.0f, 40.0f, 10.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case moved the origin through MakeContentAppearAt, so position and rotation are
    // both set again.
    rig.origin->GetNode().SetPosition(glm::vec3(0.0f));
    rig.origin->GetNode().SetRotation(Yaw(c.originYaw));
    results.clear();
    sim.ShowMarker("MarkerA", At({0.4f, -1.1f, 1.5f}, Yaw(c.markerYaw) * Tilt(c.markerTilt)));
    Begin();
    EXPECT_TRUE(method->IsCalibrating());
    Frame();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(method->IsCalibrating());
    Platform::AR::ARTrackedImage* image = rig.trackedImages->Find("MarkerA");
    ASSERT_NE(image, nullptr);
    const Pose seen = image->WorldPose();
    const CalibrationData& result = results[0];
    EXPECT_EQ(result.results, CalibrationResults::Success);
    ExpectNear(result.position, seen.position);
    // Up must match the origin's up, which shows that the tilt is gone; the heading check below
    // shows that the turn about the vertical was kept.
    ExpectNear(result.rotation * glm::vec3(0, 1, 0), rig.origin->GetNode().Up());
    ExpectNear(Heading(result.rotation), Heading(seen.rotation));

    // What the calibration manager does with it: full rotation.
    Engine::Node* content = world.CreateNode("Content");
    // The content stands far from the marker and is turned another way, so it cannot match by
    // chance.
    content->SetPosition(glm::vec3(5.0f, 0.0f, -3.0f));
    content->SetRotation(Yaw(-70.0f));
    // This is the tilt that the method removed. With yaw 40 and tilt 10 the result is Yaw(40) and
    // the remainder Tilt(10); an origin turned by 90 makes the result Yaw(130) but leaves the same
    // remainder.
    const glm::quat tiltOnMarker = glm::conjugate(result.rotation) * seen.rotation;
    rig.origin->MakeContentAppearAt(*content, result.position, result.rotation);
    const Pose after = image->WorldPose();
    ExpectNear(after.position, content->Position());
    // A quaternion and its negative are the same rotation, so the absolute value is compared with
    // 1.
    EXPECT_GT(std::abs(glm::dot(after.rotation, content->Rotation() * tiltOnMarker)), 0.99999f);
    // The content must not have moved: the alignment comes from moving the session origin around
    // it.
    ExpectNear(content->Position(), glm::vec3(5.0f, 0.0f, -3.0f));
    world.DestroyImmediate(content);
    sim.RemoveMarker("MarkerA");
    Frame();
  }
}

TEST_F(MarkerCalibrationTest, PicturesWithoutATrustedPoseOrTrackingAreIgnoredUntilTheyHaveOne) {
  const glm::vec3 somewhere(0.2f, -1.0f, 1.2f);
  // Each row begins with a sighting that must be passed over, then the same marker is shown with a
  // usable pose and has to calibrate without another Begin.
  const struct {
    const char* name;
    Pose first;
    int pendingFrames;
    bool loseTracking;
  } cases[] = {
      {"pending for three frames", At(somewhere, Yaw(20.0f)), 3, false},
      {"zero position", At(glm::vec3(0.0f), Yaw(20.0f)), 0, false},
      {"identity rotation", At(somewhere, glm::quat(1, 0, 0, 0)), 0, false},
      {"tracking lost (limited)", At(somewhere, Yaw(20.0f)), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    Begin();
    if (c.loseTracking) {
      sim.ShowMarker("MarkerA", c.first);
      sim.LoseTracking();
    } else {
      sim.ShowMarker("MarkerA", c.first, c.pendingFrames);
    }
    world.StepFrames(3, kFrame);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(method->IsCalibrating()) << "keeps listening";

    if (c.loseTracking) sim.RegainTracking();
    sim.ShowMarker("MarkerA", At(somewhere, Yaw(20.0f)));
    // After a loss, tracking needs its initializing time before poses count again; the extra 0.1 s
    // is a margin.
    Run(sim.initializingSeconds + 0.1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].results, CalibrationResults::Success);
    // The marker was placed in session space, so it is converted before it is compared with the
    // world-space result.
    ExpectNear(results[0].position, rig.origin->SessionToWorldPoint(somewhere));
    sim.RemoveMarker("MarkerA");
    Frame();
  }
}

TEST_F(MarkerCalibrationTest, AMarkerThatLeftTheViewDoesNotCalibrate) {
  sim.ShowMarker("MarkerA", At({0.2f, -1.0f, 1.2f}, Yaw(20.0f)));
  // Image tracking is switched on by hand so that the marker is found and lost before the method
  // listens. Begin then meets a picture that is known but out of view.
  rig.trackedImages->SetEnabled(true);
  Frame();
  sim.HideMarker("MarkerA");
  Frame();
  Begin();
  world.StepFrames(5, kFrame);
  EXPECT_TRUE(results.empty());
}

TEST_F(MarkerCalibrationTest, OfTwoPicturesInOneReportOnlyTheFirstCalibrates) {
  Begin();
  sim.ShowMarker("MarkerA", At({0.2f, -1.0f, 1.2f}, Yaw(20.0f)));
  sim.ShowMarker("MarkerB", At({-0.5f, -1.0f, 2.0f}, Yaw(-30.0f)));
  Frame();
  ASSERT_EQ(results.size(), 1u);
  ExpectNear(results[0].position, rig.trackedImages->Find("MarkerA")->WorldPose().position);
  world.StepFrames(3, kFrame);
  EXPECT_EQ(results.size(), 1u) << "idle after a success";
}

TEST_F(MarkerCalibrationTest, BeginningAgainListensOnceAndReportsToTheNewCallback) {
  std::vector<CalibrationData> earlier;
  // The second Begin must replace this callback and also the subscription: a leftover one could
  // deliver the same picture twice.
  method->BeginCalibration([&](const CalibrationData& d) { earlier.push_back(d); });
  Begin();
  sim.ShowMarker("MarkerA", At({0.2f, -1.0f, 1.2f}, Yaw(20.0f)));
  Frame();
  EXPECT_TRUE(earlier.empty());
  EXPECT_EQ(results.size(), 1u);
}

// A cancel needs both conditions: the method is still listening and the station is not calibrated.
// Ending while listening switches image tracking off, but ending after a success leaves it on,
// because the method is already idle by then.
TEST_F(MarkerCalibrationTest, EndCalibrationReportsCancelOnlyWhenListeningAtAnUncalibratedStation) {
  const struct {
    const char* name;
    bool begin;
    bool succeedFirst;
    bool stationCalibrated;
    bool canceled;
    bool trackingStaysEnabled;
  } cases[] = {
      {"idle", false, false, false, false, false},
      {"listening, not calibrated", true, false, false, true, false},
      {"listening, station calibrated", true, false, true, false, false},
      {"after a success", true, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    // Tracking may still be on from the previous row, so it is switched off to make the final
    // Enabled check depend on this row alone.
    rig.trackedImages->SetEnabled(false);
    state->calibrated = c.stationCalibrated;
    if (c.begin) Begin();
    if (c.succeedFirst) {
      sim.ShowMarker("MarkerA", At({0.2f, -1.0f, 1.2f}, Yaw(20.0f)));
      Frame();
      ASSERT_EQ(results.size(), 1u);
      // The success is dropped so that only reports made by EndCalibration are counted.
      results.clear();
    }
    method->EndCalibration();
    method->EndCalibration();
    ASSERT_EQ(results.size(), c.canceled ? 1u : 0u) << "at most one report";
    if (c.canceled) {
      EXPECT_EQ(results[0].results, CalibrationResults::Canceled);
      // A cancel carries no pose: zero position and identity rotation.
      ExpectNear(results[0].position, glm::vec3(0.0f));
      EXPECT_EQ(results[0].rotation, glm::quat(1, 0, 0, 0));
    }
    EXPECT_EQ(rig.trackedImages->Enabled(), c.trackingStaysEnabled);
    EXPECT_FALSE(method->IsCalibrating());
    sim.RemoveMarker("MarkerA");
    Frame();
  }
}

TEST_F(MarkerCalibrationTest, EndingOrRestartingFromInsideTheResultIsSafe) {
  int reports = 0;
  method->BeginCalibration([&](const CalibrationData&) {
    ++reports;
    // The station is not calibrated, so if the method still counted as listening during its
    // callback, this call would report a cancel as well.
    method->EndCalibration();
  });
  sim.ShowMarker("MarkerA", At({0.2f, -1.0f, 1.2f}, Yaw(20.0f)));
  Frame();
  EXPECT_EQ(reports, 1) << "an end inside the success adds no cancel";

  SCOPED_TRACE("a cancel that begins the next attempt keeps it listening");
  sim.RemoveMarker("MarkerA");
  Frame();
  reports = 0;
  method->BeginCalibration([&](const CalibrationData& d) {
    ++reports;
    // Begin replaces the callback while that callback is running. EndCalibration must therefore
    // finish its own clean-up before it reports, or it would switch off the attempt started here.
    if (d.results == CalibrationResults::Canceled) Begin();
  });
  method->EndCalibration();
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(method->IsCalibrating());
  sim.ShowMarker("MarkerA", At({0.2f, -1.0f, 1.2f}, Yaw(20.0f)));
  Frame();
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(MarkerCalibrationTest, WithoutARigNothingIsHeardAndEndStillCancels) {
  // An empty registration takes the rig away before Begin looks for it. The method still counts as
  // listening, so ending it reports a cancel.
  IMarkerARRig::Register(world, {});
  Begin();
  sim.ShowMarker("MarkerA", At({0.2f, -1.0f, 1.2f}, Yaw(20.0f)));
  world.StepFrames(3, kFrame);
  EXPECT_TRUE(results.empty());
  method->EndCalibration();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].results, CalibrationResults::Canceled);
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
