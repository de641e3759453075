/*
 * Runs an ARCoachingOverlay against a simulated AR session and checks what makes it appear and
 * what ends it. Tests request it directly or through the scheduled check, then add simulated
 * surfaces, raise plane reports or change the faked calibration flags. The events vector records
 * "show" and "hide" in the order raised, so a missing, doubled or misplaced event fails the
 * comparison. The events and coachingIsActive change at once, but the panel and tutorial nodes
 * need simulated time to follow, so they are read after Settle.
 */
#include <memory>
#include <string>
#include <vector>

#include "MarkerTestRig.h"
#include "ar/calibration/ARCoachingOverlay.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "ui/ModalPanelBehaviour.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

using Platform::AR::ARPlane;
using Platform::AR::ARPlanesChangedEventArgs;

class CoachingOverlayTest : public MarkerTestRig {
 protected:
  ARCoachingOverlay* overlay = nullptr;
  Engine::Node* tutorial = nullptr;
  UI::ModalPanelBehaviour* panel = nullptr;
  Engine::Node* cancel = nullptr;
  std::vector<std::string> events;

  void SetUp() override {
    MarkerTestRig::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this stops the rest
    // from building on a half-made rig.
    if (HasFatalFailure()) return;
    tutorial = UiNode("PlaneDetectionTutorial");
    Engine::Node* panelNode = UiNode("Panel", tutorial);
    panel = panelNode->AddComponent<UI::ModalPanelBehaviour>();
    panel->disableViewNameLogging = true;
    cancel = UiNode("Cancel", panelNode);
    cancel->SetActive(false);
    panel->cancelButton = cancel->Weak();
    // Panel and tutorial start inactive, so finding them active later proves that the overlay
    // switched them on.
    panelNode->SetActive(false);
    tutorial->SetActive(false);

    overlay = world.CreateNode("Coaching")->AddComponent<ARCoachingOverlay>();
    overlay->planeDetectionTutorial = tutorial->Weak();
    overlay->Own(overlay->OnShowOverlay().Subscribe([this] { events.push_back("show"); }));
    overlay->Own(overlay->OnHideOverlay().Subscribe([this] { events.push_back("hide"); }));
    rig.planes->SetEnabled(true);
    Frame();
  }
  // Half a second for the panel to finish opening or closing.
  void Settle() { Run(0.5); }
  // Gives null unless exactly one plane is tracked, so an ASSERT on the result also catches a
  // surplus plane.
  ARPlane* OnlyPlane() {
    auto planes = rig.planes->Trackables();
    return planes.size() == 1 ? planes.front() : nullptr;
  }
};

using Events = std::vector<std::string>;

TEST_F(CoachingOverlayTest, AScheduledOverlayShowsAfterTwoSecondsAndAFloorBelowTheCameraEndsIt) {
  overlay->ScheduleCheckForActivation();
  // The two runs bracket the delay: nothing at 1.9 s, shown by 2.1 s.
  Run(1.9);
  EXPECT_TRUE(events.empty());
  Run(0.2);
  EXPECT_EQ(events, Events{"show"});
  EXPECT_TRUE(overlay->coachingIsActive);
  Settle();
  EXPECT_TRUE(tutorial->ActiveSelf());
  EXPECT_TRUE(panel->isVisible);

  sim.AddFloorBelowCamera(1.2f);
  Frame();
  ARPlane* floor = OnlyPlane();
  ASSERT_NE(floor, nullptr);
  EXPECT_NEAR(floor->Center().y, rig.cameraNode->Position().y - 1.2f, 1e-3f);
  EXPECT_EQ(events, (Events{"show", "hide"}));
  EXPECT_FALSE(overlay->coachingIsActive);
  Settle();
  EXPECT_FALSE(panel->isVisible);
  EXPECT_FALSE(tutorial->ActiveSelf());

  SCOPED_TRACE("the handler is gone: later planes change nothing");
  sim.AddWallInFront(2.0f);
  Frame();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(CoachingOverlayTest, AShowAfterAPlaneWasDetectedHidesAtOnceWithoutShowingThePanel) {
  // The flag is already set when the two seconds run out, so only "hide" is raised, with no "show"
  // before it.
  state->planeDetected = true;
  overlay->ScheduleCheckForActivation();
  Run(2.1);
  EXPECT_EQ(events, Events{"hide"});
  EXPECT_FALSE(overlay->coachingIsActive);
  Settle();
  EXPECT_FALSE(tutorial->ActiveSelf());
  EXPECT_FALSE(panel->isVisible);
}

// The event list is not cleared between these steps, so each later check covers the earlier steps
// too.
TEST_F(CoachingOverlayTest, RequestsThatRaiseNothing) {
  SCOPED_TRACE("a hide while not active");
  overlay->ShowARCoachingOverlay(false, true);
  EXPECT_TRUE(events.empty());

  SCOPED_TRACE("a show while AR is off, also a scheduled one");
  ar->enabled = false;
  overlay->ShowARCoachingOverlay(true, true);
  overlay->ScheduleCheckForActivation();
  Run(2.1);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(overlay->coachingIsActive);

  SCOPED_TRACE("a hide request aborts a pending scheduled show");
  ar->enabled = true;
  overlay->ScheduleCheckForActivation();
  // The overlay is not active yet, so this raises no hide event, but it must still drop the
  // waiting check or "show" would arrive 2 s later.
  overlay->ShowARCoachingOverlay(false, true);
  Run(2.1);
  EXPECT_TRUE(events.empty());
}

TEST_F(CoachingOverlayTest, OnlyAPlaneThatFitsTheGoalEndsTheCoaching) {
  enum class Surface { Floor, Wall };
  const struct {
    CoachingGoal goal;
    Surface surface;
    bool ends;
  } cases[] = {
      {CoachingGoal::HorizontalPlane, Surface::Floor, true}, {CoachingGoal::HorizontalPlane, Surface::Wall, false},
      {CoachingGoal::VerticalPlane, Surface::Wall, true},    {CoachingGoal::VerticalPlane, Surface::Floor, false},
      {CoachingGoal::AnyPlane, Surface::Wall, true},         {CoachingGoal::AnyPlane, Surface::Floor, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "goal " << static_cast<int>(c.goal) << " surface " << static_cast<int>(c.surface));
    events.clear();
    overlay->SetGoal(c.goal);
    overlay->ShowARCoachingOverlay(true, true);
    const auto id = c.surface == Surface::Floor ? sim.AddFloorBelowCamera(1.2f) : sim.AddWallInFront(2.0f);
    Frame();
    EXPECT_EQ(overlay->coachingIsActive, !c.ends);
    EXPECT_EQ(events, c.ends ? (Events{"show", "hide"}) : Events{"show"});
    // A row whose surface does not fit leaves the coaching active. Hiding it and removing the
    // plane lets the next row begin inactive and without an old surface.
    overlay->ShowARCoachingOverlay(false, false);
    sim.RemovePlane(id);
    Frame();
  }
}

TEST_F(CoachingOverlayTest, UpdatedPlanesAloneEndTheCoachingOnlyBeforeTheFirstPlaneWasDetected) {
  sim.AddFloorBelowCamera(1.2f);
  Frame();
  ARPlane* floor = OnlyPlane();
  ASSERT_NE(floor, nullptr);
  for (bool detectedBefore : {true, false}) {
    SCOPED_TRACE(detectedBefore ? "a plane was detected before" : "no plane detected yet");
    events.clear();
    // The flag must be false during the show, because a show after a detected plane hides at once.
    // It gets the value under test only afterwards.
    state->planeDetected = false;
    overlay->ShowARCoachingOverlay(true, true);
    state->planeDetected = detectedBefore;
    // Only the middle list, the updated planes, is filled; nothing counts as added.
    setup->relay.Raise(ARPlanesChangedEventArgs{{}, {floor}, {}});
    EXPECT_EQ(overlay->coachingIsActive, detectedBefore);
    setup->relay.Raise(ARPlanesChangedEventArgs{});
    EXPECT_EQ(overlay->coachingIsActive, detectedBefore) << "an empty report changes nothing";
    overlay->ShowARCoachingOverlay(false, false);
  }
}

TEST_F(CoachingOverlayTest, TheTrackingGoalEndsWhenTrackingStabilizes) {
  overlay->SetGoal(CoachingGoal::Tracking);
  overlay->ShowARCoachingOverlay(true, true);
  sim.AddFloorBelowCamera(1.2f);
  Frame();
  EXPECT_TRUE(overlay->coachingIsActive) << "planes do not end the tracking goal";
  state->trackingStabilized.Raise();
  EXPECT_FALSE(overlay->coachingIsActive);
  EXPECT_EQ(events, (Events{"show", "hide"}));
  // The first signal ended the coaching, so a second one must not add another "hide".
  state->trackingStabilized.Raise();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(CoachingOverlayTest, ThePanelShowsItsCancelButtonExceptToAGuest) {
  const struct {
    std::shared_ptr<Data::Persona> persona;
    bool cancelShown;
  } cases[] = {{std::make_shared<Data::Traveller>(), true}, {std::make_shared<Data::Guest>(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.persona->Name()));
    Data::UserManager::SetCurrentPersona(c.persona);
    // The button starts in the opposite state to the expected one, so a pass shows that the
    // overlay set it.
    cancel->SetActive(!c.cancelShown);
    overlay->ShowARCoachingOverlay(true, true);
    Settle();
    EXPECT_TRUE(panel->isVisible);
    EXPECT_EQ(cancel->ActiveSelf(), c.cancelShown);
    overlay->ShowARCoachingOverlay(false, true);
    Settle();
  }
}

TEST_F(CoachingOverlayTest, SwitchingAROffClearsAutomaticActivation) {
  overlay->SetiOSActivatesAutomatically(true);
  ar->Switch(true);
  EXPECT_TRUE(overlay->iOSActivatesAutomatically());
  ar->Switch(false);
  EXPECT_FALSE(overlay->iOSActivatesAutomatically());
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
