// In-AR selection and the manipulation gestures: taps that cycle through
// overlapping objects, a second tap that deselects, the carried state's
// steps, and the drag, pinch and twist arithmetic.
#include <gtest/gtest.h>

#include "EditHistoryRig.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "editor/ManipulationGestures.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/InputState.h"
#include "engine/Screen.h"
#include "platform/gestures/FingerTracker.h"
#include "location/ContentManager.h"

namespace Mirvel::Editor::Testing {
namespace {

// Two selectable objects, one behind the other on the camera's line of sight, in a scene that has
// a record for each. Taps are handed straight to the manipulation code, so no touch input is
// needed.
struct TapRig : EditDevice {
  Engine::Camera* camera = nullptr;
  Engine::Node* second = nullptr;
  Location::ContentManager* content = nullptr;

  TapRig() {
    Engine::World::Scope scope(world);
    camera = world.CreateNode("ARCamera")->AddComponent<Engine::Camera>();
    // The lambda holds a weak reference, so it yields whatever the reference still gives and does
    // not keep a raw pointer to the camera.
    manipulation->arCamera = [c = camera->Weak<Engine::Camera>()] { return c.Get(); };
    content = world.CreateNode("Content")->AddComponent<Location::ContentManager>();
    manipulation->contentManager = content->Weak<Location::ContentManager>();
    content->currentScene = std::make_shared<Data::SceneRecord>();
    second = world.CreateNode("obj2", sceneRoot);
    // The tag is what makes a collider count as an object that can be chosen; parts without it are
    // passed over.
    second->SetTag("varevedodoObjectPrefab");
    for (Engine::Node* n : {object, second}) {
      auto record = std::make_shared<Data::SceneObjectRecord>();
      // The record is matched to its node by this name. Without a matching record an object cannot
      // be selected.
      record->objectID = n->Name();
      content->currentScene->objects.Add(record);
      n->AddComponent<Engine::BoxCollider>();
    }
    object->SetPosition(glm::vec3(0, 0, 3));
    // Both stand at x = 0 and y = 0, so a ray through the centre of the screen meets one at 3 and
    // the other at 5.
    second->SetPosition(glm::vec3(0, 0, 5));
    world.StepFrames(1, 1.0 / 60.0);
  }
  glm::vec2 Centre() const { return glm::vec2(camera->pixelWidth / 2.0f, camera->pixelHeight / 2.0f); }
  // An empty string stands for no selection, so tests can compare names without checking for null.
  std::string Selected() const {
    Engine::Node* n = manipulation->selectedObject.Get();
    return n ? n->Name() : "";
  }
};

TEST(ObjectSelection, TapsCycleThroughOverlappingObjectsAndASecondTapOnALoneOneDeselects) {
  TapRig d;
  Engine::World::Scope scope(d.world);
  std::vector<std::string> seen;
  // Three taps on two objects must give A, B, A. The test leaves open which of the two comes
  // first.
  for (int i = 0; i < 3; ++i) {
    d.manipulation->HandleFingerTap(d.Centre(), false);
    seen.push_back(d.Selected());
  }
  ASSERT_FALSE(seen[0].empty());
  EXPECT_NE(seen[0], seen[1]) << "the next tap takes the other one";
  EXPECT_EQ(seen[0], seen[2]);
  // The second argument says that the finger was over the UI. Such a tap is ignored, although the
  // same point would otherwise have moved the selection on.
  d.manipulation->HandleFingerTap(d.Centre(), true);
  EXPECT_EQ(d.Selected(), seen[2]) << "a tap over the UI changes nothing";
  d.manipulation->HandleFingerTap(glm::vec2(5, 5), false);
  EXPECT_EQ(d.Selected(), "") << "a tap on nothing deselects";

  d.second->SetPosition(glm::vec3(4, 0, 5));  // out of the ray: obj1 stands alone
  d.manipulation->HandleFingerTap(d.Centre(), false);
  EXPECT_EQ(d.Selected(), "obj1");
  // With one object under the finger there is nothing to cycle to, so the second tap ends the
  // selection and the third starts it again: on, off, on.
  d.manipulation->HandleFingerTap(d.Centre(), false);
  EXPECT_EQ(d.Selected(), "") << "a second tap deselects";
  d.manipulation->HandleFingerTap(d.Centre(), false);
  EXPECT_EQ(d.Selected(), "obj1") << "a third selects again";
  // The gesture components are asserted first because the following lines dereference them.
  // Deselecting switches them off but leaves them on the object.
  ASSERT_TRUE(d.object->GetComponent<DragTranslate>() && d.object->GetComponent<PinchScale>());
  EXPECT_TRUE(d.object->GetComponent<DragTranslate>()->Enabled()) << "selected: drag and pinch are on";
  d.manipulation->Deselect(true);
  EXPECT_FALSE(d.object->GetComponent<DragTranslate>()->Enabled());
}

TEST(ObjectSelection, UntaggedPartsUnderTheFingerNeitherChooseNorEndTheSelection) {
  TapRig d;
  Engine::World::Scope scope(d.world);
  d.second->SetPosition(glm::vec3(4, 0, 5));
  // An image's back face behind it, and a detected plane's visual in front.
  for (const auto& [name, z] : {std::pair{"Back", 3.2f}, std::pair{"Visual", 1.0f}}) {
    // The back face is a child of the object, the plane's visual stands free in the scene. Their
    // depths of 3.2 and 1 put one behind the object at 3 and the other in front of it.
    Engine::Node* part = d.world.CreateNode(name, std::string(name) == "Back" ? d.object : nullptr);
    part->AddComponent<Engine::BoxCollider>();
    part->SetPosition(glm::vec3(0, 0, z));
  }
  d.world.StepFrames(1, 1.0 / 60.0);
  // The nearest collider is the untagged visual, yet the object behind it must be chosen.
  d.manipulation->HandleFingerTap(d.Centre(), false);
  EXPECT_EQ(d.Selected(), "obj1");
  EXPECT_TRUE(d.object->GetComponentInChildren<SelectionOutline>(true)->Enabled()) << "outlined";
  // The untagged parts must not count as overlapping objects either. If they did, this tap would
  // look for another one to take instead of letting the object go.
  d.manipulation->HandleFingerTap(d.Centre(), false);
  EXPECT_EQ(d.Selected(), "") << "a second tap on it lets it go";
  EXPECT_FALSE(d.object->GetComponentInChildren<SelectionOutline>(true)->Enabled());
}

TEST(ObjectSelection, AnObjectWithoutARecordIsNotSelectedAndAFingerLiftRecordsItsPose) {
  TapRig d;
  Engine::World::Scope scope(d.world);
  // The objects keep their tags and colliders; only the records are gone, so a refused selection
  // can have no other cause.
  d.content->currentScene->objects.Clear();
  d.manipulation->HandleFingerTap(d.Centre(), false);
  EXPECT_EQ(d.Selected(), "");
  d.manipulation->UndoStateHandler(d.Centre(), false);
  EXPECT_EQ(d.Counts().first, 0u) << "nothing selected: nothing recorded";

  auto record = std::make_shared<Data::SceneObjectRecord>();
  record->objectID = "obj1";
  d.content->currentScene->objects.Add(record);
  d.manipulation->Select(d.object);
  // The object is moved after it was selected. The pose it had on selection is the one that undo
  // has to bring back.
  d.object->SetLocalPosition(d.object->LocalPosition() + glm::vec3(1, 0, 0));
  // An x of -1 lies outside the screen. This call and the next, which began over the UI, must
  // leave the undo stack empty even though the object has moved.
  d.manipulation->UndoStateHandler(glm::vec2(-1, 10), false);
  d.manipulation->UndoStateHandler(d.Centre(), true);
  EXPECT_EQ(d.Counts().first, 0u) << "off the screen or started over the UI: no step";
  // A lift on the screen records one step and writes the new pose into the record, so the scene
  // data and the node agree. Undo then takes the node back from 1 to 0.
  d.manipulation->UndoStateHandler(d.Centre(), false);
  ASSERT_EQ(d.Counts().first, 1u);
  EXPECT_FLOAT_EQ(record->sceneRelX, 1.0f) << "written back into the record";
  d.controller->OnUndoButton();
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 0.0f);
}

// Puts the touches on the screen and lets the gestures see them (the
// fingers are read once per frame, so the touches stay for a second frame,
// resting).
void Touch(Engine::World& world, std::vector<Engine::Touch> touches) {
  auto& input = world.Service<Engine::InputState>();
  // Each frame gets its own BeginFrame and touches, set before the world is stepped, so the
  // gestures read them in that same frame.
  input.BeginFrame();
  input.SetTouches(touches);
  world.Step(1.0 / 60.0);
  for (auto& t : touches)
    if (t.phase != Engine::TouchPhase::Ended) t.phase = Engine::TouchPhase::Stationary;
  // A lifted finger must not be reported again, so ended touches are taken out before the second
  // frame while the others rest. The vector is a copy, so the caller's touches are not changed.
  std::erase_if(touches, [](const Engine::Touch& t) { return t.phase == Engine::TouchPhase::Ended; });
  input.BeginFrame();
  input.SetTouches(touches);
  world.Step(1.0 / 60.0);
}

TEST(ManipulationGestures, PinchScalesByTheSpreadAndTwistTurnsAboutTheDownAxis) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  Platform::Gestures::FingerTracker::Of(d.world);
  d.world.Step(1.0 / 60.0);
  auto* pinch = d.object->AddComponent<PinchScale>();
  using P = Engine::TouchPhase;
  Touch(d.world, {{1, {400, 800}, P::Began}, {2, {600, 800}, P::Began}});
  Touch(d.world, {{1, {400, 800}, P::Stationary}, {2, {600, 800}, P::Stationary}});
  EXPECT_FLOAT_EQ(d.object->LocalScale().x, 1.0f) << "a factor of exactly 1 changes nothing";
  EXPECT_TRUE(pinch->isScaling);
  // The fingers started 200 apart and are now 400 apart, so the scale is 400 / 200 = 2.
  Touch(d.world, {{1, {300, 800}, P::Moved}, {2, {700, 800}, P::Moved}});
  EXPECT_NEAR(d.object->LocalScale().x, 2.0f, 1e-4);
  Touch(d.world, {{1, {300, 800}, P::Ended}, {2, {700, 800}, P::Ended}});
  Touch(d.world, {});
  EXPECT_FALSE(pinch->isScaling);
  // The pinch is switched off before the twist is tried, as both work with two fingers and the
  // turn below also changes the spread.
  pinch->SetEnabled(false);

  auto* twist = d.object->AddComponent<TwistRotateAxis>();
  (void)twist;
  Touch(d.world, {{3, {500, 900}, P::Began}});
  Touch(d.world, {{3, {560, 900}, P::Moved}});
  EXPECT_NEAR(glm::length(glm::eulerAngles(d.object->Rotation())), 0.0f, 1e-5) << "one finger does nothing";
  Touch(d.world, {{3, {560, 900}, P::Ended}});
  // New finger IDs are used for each gesture, so nothing carries over from the fingers that were
  // lifted.
  Touch(d.world, {{4, {400, 900}, P::Began}, {5, {600, 900}, P::Began}});
  Touch(d.world, {{4, {400, 1000}, P::Moved}, {5, {600, 800}, P::Moved}});  // the fingers turn 45 degrees
  // The object's forward direction shows the axis of the turn: if y stays 0 it has turned about
  // the vertical axis. The check on x only asks for a clear turn and leaves its direction and
  // exact amount open.
  const glm::vec3 forward = d.object->Rotation() * glm::vec3(0, 0, 1);
  EXPECT_NEAR(forward.y, 0.0f, 1e-5) << "about the vertical axis only";
  EXPECT_GT(std::abs(forward.x), 0.1f);
}

TEST(ManipulationGestures, TheDragFactorFollowsTheDistanceWithinItsBounds) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  auto* camera = d.world.CreateNode("Camera")->AddComponent<Engine::Camera>();
  auto* drag = d.object->AddComponent<DragTranslate>();
  drag->manipulationCamera = camera->Weak<Engine::Camera>();
  drag->moveY = true;
  // An adjustment of 1 drops out of the product, so the expected values depend on the factor and
  // the picture height alone.
  drag->dpiAdjust = 1.0f;
  const float H = static_cast<float>(camera->pixelHeight);
  // The factor is the distance to the camera, held between 3.5 and 10: a distance of 2 is raised
  // to 3.5, 6 is used as it is, and 25 is cut to 10.
  const struct {
    float distance;
    float factor;
  } cases[] = {{2.0f, 3.5f}, {6.0f, 6.0f}, {25.0f, 10.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    d.object->SetPosition(glm::vec3(0, 0, c.distance));
    drag->Translate(glm::vec2(0, 30));
    // For a drag of 30 at distance 6 this is 6 * 4 * 30 / (3H) = 240 / H. The expected value does
    // not grow from case to case, so each Translate replaces moveVec instead of adding to it.
    EXPECT_NEAR(drag->moveVec.y, c.factor * 4.0f * 30.0f / (H * 3.0f), 1e-6);
  }
  // Without a camera the distance of 25 has no effect, and the factor of 1 lies below the lower
  // bound of 3.5, so the bounds do not apply either. The height then comes from the screen, giving
  // 40 / screenH.
  drag->manipulationCamera = {};
  d.object->SetPosition(glm::vec3(0, 0, 25));
  drag->Translate(glm::vec2(0, 30));
  // The height is kept at 1 or more, so the division below cannot be by zero.
  const float screenH = static_cast<float>(std::max(1, Engine::Screen::Of(d.world).Height()));
  EXPECT_NEAR(drag->moveVec.y, 1.0f * 4.0f * 30.0f / (screenH * 3.0f), 1e-6) << "without a camera the factor is 1";
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
