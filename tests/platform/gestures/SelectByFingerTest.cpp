/*
 * Sends made-up touches through a world with a camera and box colliders, and checks which box a
 * tap selects. Box places a target and records its name in `selected` when it fires. Stroke plays
 * a whole touch through Frame, which sets the input and then steps the world. Time moves only with
 * those steps, so the length of a touch is its number of frames times kFrame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/InputState.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "platform/gestures/FingerTracker.h"
#include "platform/gestures/SelectByFinger.h"

namespace Mirvel::Platform::Gestures {
namespace {

using Engine::TouchPhase;
constexpr double kFrame = 0.125;

// A camera at the origin looking along +z at boxes straight ahead.
class Selecting : public ::testing::Test {
 protected:
  Selecting() {
    Engine::Screen::Of(world).SetSize(1080, 1920);
    Engine::Node* camNode = world.CreateNode("camera");
    camera = camNode->AddComponent<Engine::Camera>();
    selector = world.CreateNode("marker touch")->AddComponent<SelectByFinger>();
    selector->camera = camera->Weak<Engine::Camera>();
    world.Step(kFrame);
  }
  // A box made with `selectable` false has just a collider, gives null and reports nothing, which
  // makes it a plain obstacle. The listener copies `name`, because the parameter is gone by the
  // time a tap fires.
  SelectableByFinger* Box(const std::string& name, float z, int layer, bool selectable = true) {
    Engine::Node* n = world.CreateNode(name);
    n->SetPosition({0.0f, 0.0f, z});
    n->SetLayer(layer);
    n->AddComponent<Engine::BoxCollider>();
    if (!selectable) return nullptr;
    auto* s = n->AddComponent<SelectableByFinger>();
    tokens.push_back(s->OnSelected.Subscribe([this, name] { selected.push_back(name); }));
    return s;
  }
  // The touches have to be in the input before Step, since that is the frame meant to see them.
  void Frame(std::vector<Engine::Touch> touches) {
    auto& input = world.Service<Engine::InputState>();
    input.BeginFrame();
    input.SetTouches(std::move(touches));
    world.Step(kFrame);
  }
  // The finger lifts `heldFrames` frames after it lands: 1 gives a touch of 0.125 s, 5 gives 0.625
  // s. The move to `to` comes only in the last frame.
  void Stroke(glm::vec2 from, glm::vec2 to, int heldFrames, TouchPhase end = TouchPhase::Ended) {
    Frame({{1, from, TouchPhase::Began}});
    for (int i = 1; i < heldFrames; ++i) Frame({{1, from, TouchPhase::Stationary}});
    Frame({{1, to, end}});
  }
  const glm::vec2 centre{540.0f, 960.0f};
  Engine::World world;
  Engine::Camera* camera = nullptr;
  SelectByFinger* selector = nullptr;
  std::vector<std::string> selected;
  std::vector<Engine::EventToken> tokens;
};

TEST_F(Selecting, ATapSelectsTheNearestSelectableUnderTheFinger) {
  Box("far", 20.0f, 0);
  Box("near", 10.0f, 0);
  Stroke(centre, centre, 1);
  EXPECT_EQ(selected, (std::vector<std::string>{"near"}));
  Stroke({50.0f, 50.0f}, {50.0f, 50.0f}, 1);
  EXPECT_EQ(selected.size(), 1u) << "nothing under the finger";
}

TEST_F(Selecting, OnlyTapsSelect) {
  Box("marker", 10.0f, 0);
  const struct {
    const char* name;
    glm::vec2 to;
    int heldFrames;
    TouchPhase end;
    bool selects;
  } cases[] = {
      {"tap", {540.0f, 960.0f}, 1, TouchPhase::Ended, true},
      {"small wobble", {555.0f, 960.0f}, 2, TouchPhase::Ended, true},
      {"drag (a map pan)", {600.0f, 960.0f}, 2, TouchPhase::Ended, false},
      {"long hold", {540.0f, 960.0f}, 5, TouchPhase::Ended, false},
      {"cancelled", {540.0f, 960.0f}, 1, TouchPhase::Canceled, false},
  };
  // The wobble moves 15 pixels and still counts as a tap, while the drag moves 60 and doesn't. The
  // long hold stays in place but lasts 0.625 s. The cancelled row differs from the tap in its end
  // phase alone.
  for (const auto& c : cases) {
    selected.clear();
    Stroke(centre, c.to, c.heldFrames, c.end);
    EXPECT_EQ(!selected.empty(), c.selects) << c.name;
  }
}

TEST_F(Selecting, WhatIsInFrontTakesTheTapAndTheLayerMaskFilters) {
  Box("behind", 20.0f, 3);
  SelectableByFinger* front = Box("front", 10.0f, 3);
  front->SetEnabled(false);
  Stroke(centre, centre, 1);
  EXPECT_TRUE(selected.empty()) << "a disabled selectable in front hides the one behind";
  // With the front box enabled again, the mask is the only thing left to stop the next tap.
  front->SetEnabled(true);
  selector->layerMask = 1u << 4;
  Stroke(centre, centre, 1);
  EXPECT_TRUE(selected.empty()) << "layer 3 is not in the mask";
  selector->layerMask = 1u << 3;
  // The wall is on layer 3, so the mask lets it through, and at 5 it stands before the front box
  // at 10.
  Box("wall", 5.0f, 3, false);
  Stroke(centre, centre, 1);
  EXPECT_TRUE(selected.empty()) << "a plain collider in front takes the tap";
}

TEST_F(Selecting, AClonedTargetIsSelectableWithItsOwnListeners) {
  Engine::Node* original = &Box("template", 10.0f, 0)->GetNode();
  // The template moves back to 30 so that the copy, placed at 10, is the first thing under the
  // finger.
  original->SetPosition({0.0f, 0.0f, 30.0f});
  Engine::Node* copy = world.Instantiate(*original);
  copy->SetPosition({0.0f, 0.0f, 10.0f});
  auto* selectable = copy->GetComponent<SelectableByFinger>();
  ASSERT_NE(selectable, nullptr) << "markers are cloned from a template";
  int copyTaps = 0;
  tokens.push_back(selectable->OnSelected.Subscribe([&] { ++copyTaps; }));
  Stroke(centre, centre, 1);
  EXPECT_EQ(copyTaps, 1);
  EXPECT_TRUE(selected.empty()) << "the template's listener stays with the template";
  int announced = 0;
  // Adds 1 only when the object announced is the clone's own component, so an announcement for the
  // template would leave the count at 0.
  tokens.push_back(selector->OnSelect.Subscribe([&](SelectableByFinger& s) { announced += &s == selectable; }));
  Stroke(centre, centre, 1);
  EXPECT_EQ(announced, 1);
}

}  // namespace
}  // namespace Mirvel::Platform::Gestures
