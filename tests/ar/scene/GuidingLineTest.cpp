/*
 * Runs the default guiding line in a small simulated world and checks where it lies, how it fades,
 * when its target counts as reached and what AR switches do to it. LineRig links the line to fake
 * AR, tracking and content components; a test aims it at a goal node, moves the camera or raises
 * an event, and lets virtual time pass. Setting a target is not immediate: the old line retracts
 * for 2 s, and then the new target is taken and revealed. Checks therefore depend on how much time
 * has run since the last call, and many tests settle the line first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/scene/GuidingSplineManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/CanvasGroup.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"

namespace Mirvel::ARScene {
namespace {

using General::AppStatus;
using ARState = General::AppStatus::ARState;

// An AR switch worked by hand. Set stores the value before it raises the event, so a listener that
// asks IsAREnabled sees the new state. It raises the event even when the value is unchanged, which
// the test that switches AR on in mid-fade relies on.
class FakeSwitch : public Engine::Component, public General::IARSwitch {
 public:
  bool on = true;
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  void Set(bool value) {
    on = value;
    changed.Raise(value);
  }
};

// Supplies the two things the line asks of AR tracking: the height of the lowest floor plane, here
// 0, and the camera node. The camera stays unset until the rig links it.
class FakeTracking : public Engine::Component, public IGuidingLineAR {
 public:
  std::optional<float> floor = 0.0f;
  Engine::WeakPtr<Engine::Node> camera;
  std::optional<float> LowestGroundPlaneHeight() const override { return floor; }
  Engine::Node* ARCameraNode() const override { return camera.Get(); }
};

// Supplies the current station and scene. Both records are created blank, and the look test adds
// an object itself where its case needs one.
class FakeContent : public Engine::Component, public Location::ILocationTourContent {
 public:
  std::shared_ptr<Data::StationRecord> station = std::make_shared<Data::StationRecord>();
  std::shared_ptr<Data::SceneRecord> scene = std::make_shared<Data::SceneRecord>();
  std::shared_ptr<Data::StationRecord> CurrentStation() const override { return station; }
  std::shared_ptr<Data::SceneRecord> CurrentScene() const override { return scene; }
  bool HasUnlockedStations() override { return true; }
};

constexpr float kEyeHeight = 1.6f;
constexpr float kFloor = 0.1f;  // the plane at 0 plus the line's lift

// A world with AR on, a floor plane at height 0, a camera at eye height at
// the origin looking along +z, and the default line.
struct LineRig {
  // The nodes and components behind the plain pointers below are created in this world, so those
  // pointers are usable only as long as it exists.
  Engine::World world;
  FakeSwitch* ar = nullptr;
  FakeTracking* tracking = nullptr;
  FakeContent* content = nullptr;
  Engine::Node* camera = nullptr;
  Engine::Node* goal = nullptr;
  GuidingSplineManager* line = nullptr;
  std::shared_ptr<Engine::Material> authoredMaterial;
  int reachedEvents = 0;

  // The switch is registered before the line is created, and tracking and content are linked
  // before the first frame is stepped, so the line's first update already finds its surroundings
  // in place.
  LineRig() {
    Engine::Node* fakes = world.CreateNode("Fakes");
    ar = fakes->AddComponent<FakeSwitch>();
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    tracking = fakes->AddComponent<FakeTracking>();
    content = fakes->AddComponent<FakeContent>();
    camera = world.CreateNode("ARCamera");
    camera->SetPosition({0.0f, kEyeHeight, 0.0f});
    tracking->camera = camera->Weak();
    goal = world.CreateNode("NavigationTargetObject");
    line = GuidingSplineManager::CreateDefault(world);
    line->arTracking = tracking->Weak<IGuidingLineAR>();
    line->contentManager = content->Weak<Location::ILocationTourContent>();
    // Taken before a fade has run, so that a later test can compare the authored material with the
    // one the line really writes.
    authoredMaterial = line->splineRenderer->SharedMaterial();
    // Counts the event separately from the callback given to Aim, which lets a test check the
    // order of the two.
    line->Listen(line->OnTargetReached, [this] { ++reachedEvents; });
    world.StepFrames(1);
  }

  // Places the goal and asks the line to lead to it. GetTarget does not return the goal yet when
  // this returns, since the retraction has to end first; call Settle, or run the clock, before
  // checking it.
  void Aim(const glm::vec3& position, float trigger, std::function<void()> onReached) {
    goal->SetPosition(position);
    line->SetTarget(goal->Weak(), trigger, std::move(onReached));
  }
  // Retraction (2 s), reveal (2 s), marker (1 s) and easing well past the first second.
  void Settle() { world.RunFor(8.0); }
  // Walks the camera along z to `z`, 5 cm per frame.
  void WalkTo(float z) {
    // The direction is chosen once, before the loop, and is not turned round if the camera passes
    // z.
    const float step = camera->Position().z < z ? 0.05f : -0.05f;
    // The tolerance is just over half a step. With a smaller one the camera could land 2.5 cm to
    // either side of z without a match and walk on for ever.
    while (std::abs(camera->Position().z - z) > 0.026f) {
      camera->SetPosition(camera->Position() + glm::vec3(0.0f, 0.0f, step));
      world.StepFrames(1);
    }
  }
  glm::vec3 At(std::size_t i) const { return line->nodes[i]->Position(); }
  std::size_t Count() const { return line->nodes.size(); }
  float MarkerAlpha() const { return line->navigationTarget->Alpha(); }
  float LabelAlpha() const { return line->distanceTextCanvasGroup->Alpha(); }
};

// Compares each axis by itself, so the tolerance is not a limit on the distance between the
// points, and a failure names the axis that is off.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// ---- layout and label ------------------------------------------------------

TEST(GuidingSplineManager, LaysTheBandOnTheFloorToTheTargetWigglingOnlyWhenFar) {
  struct Case {
    float distance;
    // Worked through for the cases below: 3 m gives a negative value, clamped to 0; 12.3 m gives
    // 7.3 / 20 = 0.365; 25 m gives exactly 1; 1500 m is clamped to 1.
    float maxWiggle;  // clamp01((d - 5) / 20)
    std::string label;
  };
  for (const Case& c : {Case{3.0f, 0.0f, "3.0 m"}, Case{12.3f, 0.365f, "12.3 m"}, Case{25.0f, 1.0f, "25.0 m"},
                        Case{1500.0f, 1.0f, "1.5 km"}}) {
    SCOPED_TRACE(c.label);
    LineRig rig;
    // The goal hangs at eye height, while the checks below expect the nodes at floor height. A
    // line that took over the target's own height would fail.
    rig.Aim({0.0f, kEyeHeight, c.distance}, 0.75f, {});
    rig.Settle();
    ASSERT_EQ(rig.line->GetTarget(), rig.goal);
    EXPECT_TRUE(rig.line->IsVisible());

    ExpectNear(rig.At(0), {0.0f, kFloor, 0.0f}, 1e-3f, "node 0 lies on the floor under the camera");
    float wiggle = 0.0f;
    float lastZ = 0.0f;
    // The first and last node are left out, as they have checks of their own.
    for (std::size_t i = 1; i + 1 < rig.Count(); ++i) {
      const glm::vec3 p = rig.At(i);
      EXPECT_NEAR(p.y, kFloor, 1e-3f) << "inner nodes stay on the floor, node " << i;
      EXPECT_GT(p.z, lastZ) << "nodes run from the camera to the target, node " << i;
      // Each node is compared with the one before it, so the order along z is strict and two nodes
      // may not coincide.
      lastZ = p.z;
      wiggle = std::max(wiggle, std::abs(p.x));
    }
    EXPECT_LT(lastZ, c.distance);
    EXPECT_LE(wiggle, c.maxWiggle + 1e-3f);
    if (c.maxWiggle == 0.0f)
      EXPECT_LT(wiggle, 1e-4f) << "straight within 5 m";
    else
      EXPECT_GT(wiggle, 0.3f * c.maxWiggle) << "wiggles sideways when far";
    // The last node is placed only while the target is farther than 5 m. In the 3 m case the line
    // starts inside that range, so nothing is claimed about its place.
    if (c.distance > 5.0f)
      ExpectNear(rig.At(rig.Count() - 1), {0.0f, kFloor, c.distance}, 1e-3f, "last node under the target");

    const Engine::Node* marker = rig.line->Target();
    ASSERT_NE(marker, nullptr);
    // The height is taken from the last node and not from kFloor, so the check also holds for the
    // 3 m case.
    ExpectNear(marker->Position(), {0.0f, rig.At(rig.Count() - 1).y, c.distance}, 1e-3f, "marker at the target");
    ExpectNear(marker->Forward(), {0.0f, 0.0f, -1.0f}, 1e-3f, "marker faces the visitor");

    const auto& points = rig.line->splineRenderer->Positions();
    ASSERT_EQ(points.size(), rig.Count());
    for (std::size_t i = 0; i < points.size(); ++i) ExpectNear(points[i], rig.At(i), 1e-5f, "band follows node");

    ASSERT_NE(rig.line->DistanceText(), nullptr);
    EXPECT_EQ(rig.line->DistanceText()->GetText(), c.label);
    EXPECT_GT(rig.LabelAlpha(), 0.9f);
    const glm::vec3 label = rig.line->GetDistanceIndicatorTransform()->Position();
    EXPECT_GT(label.z, 0.2f) << "the label floats ahead of the visitor";
    EXPECT_LT(label.z, 1.4f);
  }
}

// The nodes' poses are worked out through their parent's world space: a
// parent moved and turned after settled frames still leaves them in place
// in the world, and the band with them.
TEST(GuidingSplineManager, TheLineStaysInPlaceWhenItsNodesParentMoves) {
  LineRig rig;
  rig.Aim({0.0f, kEyeHeight, 12.0f}, 0.75f, {});
  rig.Settle();
  Engine::Node* parent = rig.line->nodeParent.Get();
  ASSERT_NE(parent, nullptr);
  // Moves and turns the parent after the line has settled. Nodes that merely kept their local
  // poses would be carried along, so the checks below hold only if the world positions are worked
  // out again.
  parent->SetPosition({3.0f, 0.5f, -2.0f});
  parent->SetEulerAngles({0.0f, 90.0f, 0.0f});
  rig.world.RunFor(5.0);  // the near end eases back
  ExpectNear(rig.At(0), {0.0f, kFloor, 0.0f}, 1e-3f, "node 0 still under the camera");
  ExpectNear(rig.At(rig.Count() - 1), {0.0f, kFloor, 12.0f}, 1e-3f, "last node still under the target");
  for (std::size_t i = 1; i + 1 < rig.Count(); ++i)
    EXPECT_NEAR(rig.At(i).y, kFloor, 1e-3f) << "inner nodes stay on the floor, node " << i;
  const auto& points = rig.line->splineRenderer->Positions();
  ASSERT_EQ(points.size(), rig.Count());
  for (std::size_t i = 0; i < points.size(); ++i) ExpectNear(points[i], rig.At(i), 1e-4f, "band follows node");
}

TEST(GuidingSplineManager, WithinFiveMetresTheLastNodeStaysWhileTheMarkerFollowsTheTarget) {
  LineRig rig;
  rig.Aim({0.0f, 0.0f, 10.0f}, 0.75f, {});
  rig.Settle();
  // The walk crosses the 5 m mark near z = 5 and ends about 3 m from the target. The last node was
  // therefore placed for the last time on the way.
  rig.WalkTo(7.0f);
  rig.world.RunFor(1.0);
  const glm::vec3 last = rig.At(rig.Count() - 1);
  ExpectNear(last, {0.0f, kFloor, 10.0f}, 0.05f, "placed while farther than 5 m");

  // One metre to the side leaves the target about 3.2 m away along the floor, still within 5 m:
  // the marker has to move and the last node must not.
  rig.goal->SetPosition({1.0f, 0.0f, 10.0f});
  rig.world.RunFor(1.0);
  // The tolerance is tiny because the node is compared with its own earlier position, not with a
  // calculated one.
  ExpectNear(rig.At(rig.Count() - 1), last, 1e-5f, "the last node keeps its place");
  ExpectNear(rig.line->Target()->Position(), {1.0f, last.y, 10.0f}, 1e-4f, "the marker stands at the target");
}

TEST(GuidingSplineManager, LabelFadesOutWhereItIsWhileTheSceneIsVisible) {
  LineRig rig;
  rig.Aim({0.0f, 0.0f, 10.0f}, 0.75f, {});
  rig.Settle();
  const glm::vec3 where = rig.line->GetDistanceIndicatorTransform()->Position();
  ASSERT_GT(rig.LabelAlpha(), 0.9f);
  AppStatus::Instance()->SetArState(ARState::sceneVisible);
  // The camera moves as the fade starts. A label that still followed the visitor would move with
  // it and fail the last check.
  rig.camera->SetPosition({0.5f, kEyeHeight, 2.0f});
  // Half the opacity is left after 0.5 s, which fits an even fade over 1 s. The next 0.6 s bring
  // the total to 1.1 s, just past its end.
  rig.world.RunFor(0.5);
  EXPECT_NEAR(rig.LabelAlpha(), 0.5f, 0.05f);
  rig.world.RunFor(0.6);
  EXPECT_FLOAT_EQ(rig.LabelAlpha(), 0.0f);
  ExpectNear(rig.line->GetDistanceIndicatorTransform()->Position(), where, 1e-6f, "the label stays put");
}

// ---- start-look test -------------------------------------------------------

TEST(GuidingSplineManager, FacingTheStartOfAHiddenLineDirectsToTheScene) {
  // The first row meets all the conditions. Each later row changes one field of it, so a wrong
  // result points to a single condition.
  struct Case {
    const char* name;
    float cameraYaw;
    bool sceneHasObjects;
    bool freePlacement;
    bool lineVisible;
    ARState expected;
  };
  for (const Case& c : {
           Case{"facing the start", 0.0f, true, false, false, ARState::directingToScene},
           Case{"within 60 degrees", 50.0f, true, false, false, ARState::directingToScene},
           Case{"facing away", 180.0f, true, false, false, ARState::calibrated},
           Case{"scene without objects", 0.0f, false, false, false, ARState::calibrated},
           Case{"free placement", 0.0f, true, true, false, ARState::calibrated},
           Case{"line still visible", 0.0f, true, false, true, ARState::calibrated},
       }) {
    SCOPED_TRACE(c.name);
    LineRig rig;
    // A blank record is enough, as the case turns on whether the scene has objects and not on what
    // they hold.
    if (c.sceneHasObjects) rig.content->scene->objects.Add(std::make_shared<Data::SceneObjectRecord>());
    rig.Aim({0.0f, 0.0f, 10.0f}, 0.75f, {});
    rig.Settle();
    if (!c.lineVisible) {
      rig.line->FadeOutSplineFromCameraToTarget();
      // This fade ends within 1.7 s, as the fade table further down shows, so 2 s leave the line
      // fully hidden.
      rig.world.RunFor(2.0);
      ASSERT_FALSE(rig.line->IsVisible());
      ASSERT_EQ(rig.line->GetTarget(), rig.goal) << "hiding keeps the target";
    }
    if (c.freePlacement) rig.content->station->calibrationMode = Data::CalibrationMode::FreePlacement;
    // Set after the line has settled or been hidden, and before the camera turns, so the look test
    // starts from calibrated in each case.
    AppStatus::Instance()->SetArState(ARState::calibrated);
    rig.camera->SetRotation(Engine::Math::EulerToQuat({0.0f, c.cameraYaw, 0.0f}));
    rig.world.RunFor(0.2);
    EXPECT_EQ(AppStatus::Instance()->arState(), c.expected);
  }
}

// ---- reaching --------------------------------------------------------------

TEST(GuidingSplineManager, AWalkingVisitorReachesTheTargetOnceBeforeTheLineClears) {
  struct Case {
    const char* name;
    float trigger;
    int expectedCalls;
  };
  // The three triggers stand for the three modes: a positive distance, zero, which fires without a
  // walk up to the target, and a negative value, which keeps the line leading even when the
  // visitor stands at the target.
  for (const Case& c : {Case{"trigger distance", 0.75f, 1}, Case{"zero: at once", 0.0f, 1},
                        Case{"negative: never", -1.0f, 0}}) {
    SCOPED_TRACE(c.name);
    LineRig rig;
    int calls = 0;
    float reachedAtZ = -1.0f;
    // The checks sit inside the callback because the order of event, callback, clearing and fades
    // can be seen only at that moment. Afterwards the target is gone and the fades are running.
    rig.Aim({0.0f, 0.0f, 10.0f}, c.trigger, [&] {
      ++calls;
      reachedAtZ = rig.camera->Position().z;
      EXPECT_EQ(rig.reachedEvents, 1) << "the event is raised before the callback";
      EXPECT_EQ(rig.line->GetTarget(), rig.goal) << "the target is cleared after the callback";
      if (c.trigger > 0.0f) EXPECT_FALSE(rig.line->IsAnimating()) << "the fades start after the callback";
    });
    rig.Settle();
    // The walk passes the target, returns to the start and comes up to it again. A target that was
    // not cleared after the first arrival would be reported a second time.
    rig.WalkTo(12.0f);
    rig.WalkTo(0.0f);
    rig.WalkTo(10.0f);
    // Gives the closing fades time to finish before the target and the visibility are checked.
    rig.world.RunFor(3.0);

    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_EQ(rig.reachedEvents, c.expectedCalls);
    if (c.trigger > 0.0f) {
      // The trigger of 0.75 m is crossed at z = 9.25, and steps of 5 cm put the first frame beyond
      // it at 9.30 at the latest. The camera stays 1.6 m above the goal, so the distance has to be
      // measured along the floor; with the height counted in it would never fall below 0.75.
      EXPECT_GT(reachedAtZ, 9.25f);
      EXPECT_LT(reachedAtZ, 9.31f) << "on the frame the distance falls below the trigger";
    }
    if (c.expectedCalls > 0) {
      EXPECT_EQ(rig.line->GetTarget(), nullptr);
      EXPECT_FALSE(rig.line->IsVisible());
    } else {
      EXPECT_EQ(rig.line->GetTarget(), rig.goal);
    }
  }
}

TEST(GuidingSplineManager, ANewTargetDropsTheCallbackOfTheEarlierOne) {
  LineRig rig;
  Engine::Node* second = rig.world.CreateNode("SecondTarget");
  second->SetPosition({0.0f, 0.0f, -10.0f});
  int first = 0;
  int other = 0;
  rig.Aim({0.0f, 0.0f, 10.0f}, 0.75f, [&] { ++first; });
  rig.Settle();
  rig.line->SetTarget(second->Weak(), 0.75f, [&] { ++other; });
  rig.Settle();
  ASSERT_EQ(rig.line->GetTarget(), second);

  // Ends within the trigger distance of the first goal. Neither callback may run: the first was
  // dropped with its target, and the second target is 20 m away.
  rig.WalkTo(10.0f);
  EXPECT_EQ(first + other, 0) << "the earlier target is no longer led to";
  rig.WalkTo(-10.0f);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(first, 0);
}

TEST(GuidingSplineManager, ASecondTargetDuringTheRetractionIsTheOneTaken) {
  LineRig rig;
  Engine::Node* second = rig.world.CreateNode("SecondTarget");
  second->SetPosition({0.0f, 0.0f, -10.0f});
  rig.Aim({0.0f, 0.0f, 10.0f}, 0.75f, {});
  rig.world.RunFor(1.0);
  rig.line->SetTarget(second->Weak(), 0.75f, {});
  // The clock now stands at 2.5 s. The first retraction would have ended at 2.0 s and taken the
  // goal; the second began at 1.0 s and ends at 3.0 s, so there is no target yet.
  rig.world.RunFor(1.5);
  EXPECT_EQ(rig.line->GetTarget(), nullptr) << "the first retraction was stopped";
  rig.Settle();
  EXPECT_EQ(rig.line->GetTarget(), second);

  // Any other fade overtakes a retraction as well: its target is never taken.
  rig.line->SetTarget(rig.goal->Weak(), 0.75f, {});
  rig.line->FadeInSplineFromCameraToTarget();
  rig.Settle();
  EXPECT_EQ(rig.line->GetTarget(), second);
  // The overtaken retraction never reached its end, so the line still reports a target change in
  // progress even after the other fade has finished.
  EXPECT_TRUE(rig.line->IsSettingNewTarget());
}

// ---- fades -----------------------------------------------------------------

TEST(GuidingSplineManager, FadesRevealAndHideTheBandAndTheMarkerInTheirOrder) {
  // One moment in a fade and the values expected then. A fadeIn or marker of -1 means that the
  // value is still moving and is not checked; fadeOut is always checked.
  struct Check {
    double at;  // seconds after the fade started
    float fadeIn, fadeOut, marker;
    bool animating;
  };
  struct Case {
    const char* name;
    bool startShown;
    std::function<void(GuidingSplineManager&)> fade;
    std::vector<Check> checks;
  };
  // The times follow from the lengths of the parts. Fading in takes 2 s for the band and 1 s for
  // the marker, so 2.05 s falls between them and 3.2 s after both. Fading out from the camera
  // first raises fadeOut to 1 while fadeIn stays at 1, and sets both back to 0 at the end, so a
  // hidden line is ready for the next reveal.
  const std::vector<Case> cases = {
      {"in from the camera: band, then marker", false,
       [](GuidingSplineManager& l) { l.FadeInSplineFromCameraToTarget(); },
       {{2.05, 1, 0, -1, true}, {3.2, 1, 0, 1, false}}},
      {"out from the target: band and marker together", true,
       [](GuidingSplineManager& l) { l.FadeOutSplineFromTargetToCamera(); },
       {{1.1, -1, 0, 0, true}, {2.1, 0, 0, 0, false}}},
      {"out from the camera: band, marker, then reset", true,
       [](GuidingSplineManager& l) { l.FadeOutSplineFromCameraToTarget(); },
       {{0.6, 1, 1, -1, true}, {1.7, 0, 0, 0, false}}},
      {"in from the target after the band was hidden from the camera", true,
       [](GuidingSplineManager& l) {
         l.FadeOutSplineFromCameraToTarget();
         // Stops the first fade once the band is hidden but before the reset, so fadeOut is still
         // 1 when the next fade takes over. This time passes before elapsed starts, so the 2.1 s
         // of the check count from the second fade.
         l.GetWorld().RunFor(0.6);
         l.FadeInSplineFromTargetToCamera();
       },
       {{2.1, 1, 0, 1, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRig rig;
    if (c.startShown) {
      rig.line->FadeInSplineFromCameraToTarget();
      // Band and marker together need 3 s, so the line is fully shown and at rest when the fade
      // under test begins.
      rig.world.RunFor(3.5);
      ASSERT_TRUE(rig.line->IsVisible());
    }
    c.fade(*rig.line);
    double elapsed = 0.0;
    for (const Check& k : c.checks) {
      // The table gives times from the start of the fade, so only the difference from the previous
      // check is run.
      rig.world.RunFor(k.at - elapsed);
      elapsed = k.at;
      SCOPED_TRACE(k.at);
      if (k.fadeIn >= 0) EXPECT_NEAR(rig.line->FadeInValue(), k.fadeIn, 1e-3f);
      EXPECT_NEAR(rig.line->FadeOutValue(), k.fadeOut, 1e-3f);
      if (k.marker >= 0) EXPECT_NEAR(rig.MarkerAlpha(), k.marker, 1e-3f);
      EXPECT_EQ(rig.line->IsAnimating(), k.animating);
    }
    ASSERT_NE(rig.line->SplineMaterial(), nullptr);
    // The line writes to a material of its own. The value must arrive there, while the authored
    // material, which could be shared, keeps its 0.
    EXPECT_FLOAT_EQ(rig.line->SplineMaterial()->GetFloat(GuidingSplineManager::kFadeIn), rig.line->FadeInValue());
    EXPECT_FLOAT_EQ(rig.authoredMaterial->GetFloat(GuidingSplineManager::kFadeIn), 0.0f)
        << "the authored material is never written";
  }
}

TEST(GuidingSplineManager, AnOvertakenFadeNeverRunsItsCompletion) {
  LineRig rig;
  rig.line->FadeInSplineFromCameraToTarget();
  rig.world.RunFor(3.5);
  int completions = 0;
  rig.line->FadeOutSplineFromTargetToCamera([&] { ++completions; });
  // A quarter of the 2 s fade has run, so its completion is still to come when the next fade takes
  // over.
  rig.world.RunFor(0.5);
  rig.line->FadeInSplineFromCameraToTarget();
  // Longer than the 3 s of the new fade and the 1.5 s the old one had left, so a completion that
  // was still pending would have been counted.
  rig.world.RunFor(4.0);
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(rig.line->IsVisible());
  EXPECT_FALSE(rig.line->IsAnimating());
}

// ---- AR switches -----------------------------------------------------------

TEST(GuidingSplineManager, SwitchingAROffStopsTheFadesClearsTheTargetAndDropsTheCallback) {
  // The three times fall into different phases after SetTarget: the retraction lasts until 2 s,
  // the reveal until 5 s, and at 8 s the line is at rest and following.
  struct Case {
    const char* name;
    double before;  // seconds after SetTarget
  };
  for (const Case& c : {Case{"during the retraction", 1.0}, Case{"during the reveal", 3.0},
                        Case{"while following", 8.0}}) {
    SCOPED_TRACE(c.name);
    LineRig rig;
    int calls = 0;
    rig.Aim({0.0f, 0.0f, 10.0f}, 0.75f, [&] { ++calls; });
    rig.world.RunFor(c.before);
    rig.ar->Set(false);
    // Checked without stepping a frame: the line's node goes inactive within the event itself.
    EXPECT_FALSE(rig.line->GetNode().ActiveSelf());
    // Runs longer than a full target change, so a fade that had survived the switch would show in
    // the values below.
    rig.world.RunFor(6.0);
    EXPECT_EQ(rig.line->GetTarget(), nullptr);
    EXPECT_FALSE(rig.line->IsAnimating());
    EXPECT_FALSE(rig.line->IsSettingNewTarget());
    EXPECT_FALSE(rig.line->splineFadeTween.IsSet());
    EXPECT_FALSE(rig.line->navigationTargetFadeTween.IsSet());
    // Counts the tweens of the whole world, which also catches one that runs on after the line has
    // dropped its handle.
    EXPECT_EQ(rig.world.Tweens().ActiveCount(), 0u) << "no fade runs on after AR went off";
    EXPECT_FLOAT_EQ(rig.line->FadeInValue(), 0.0f);
    EXPECT_FLOAT_EQ(rig.MarkerAlpha(), 0.0f);

    rig.ar->Set(true);
    EXPECT_TRUE(rig.line->GetNode().ActiveSelf());
    rig.world.RunFor(6.0);
    // Walks up to the old goal after AR is back on. A callback or target that had been kept would
    // fire here.
    rig.WalkTo(10.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rig.reachedEvents, 0);
  }
}

TEST(GuidingSplineManager, SwitchingAROnMidFadeResetsWithoutLeavingTheLineAnimating) {
  LineRig rig;
  rig.Aim({0.0f, 0.0f, 10.0f}, 0.75f, {});
  rig.world.RunFor(3.0);
  ASSERT_TRUE(rig.line->IsAnimating());
  // AR is on already, so this raises the event without a change of state. The line still resets:
  // the reveal, 1 s old by now, stops and its values go back to 0.
  rig.ar->Set(true);
  rig.world.RunFor(3.0);
  EXPECT_FALSE(rig.line->IsAnimating());
  EXPECT_FLOAT_EQ(rig.line->FadeInValue(), 0.0f) << "the reveal was stopped by the reset";
  EXPECT_EQ(rig.line->GetTarget(), rig.goal) << "with AR on the reset keeps the target";
  EXPECT_TRUE(rig.line->GetNode().ActiveSelf());
}

}  // namespace
}  // namespace Mirvel::ARScene
