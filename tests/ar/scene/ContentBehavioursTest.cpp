// Scene content behaviours and the client's content scripts: the camera in a
// collider's bounds on 0.5 s ticks, material feeding, linked objects, the
// orientation arrow's turn, the automatic press and the date read-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/ClientContentScripts.h"
#include "ar/scene/SceneContentBehaviours.h"
#include "engine/BoxCollider.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Clock.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"

namespace Mirvel::ARScene {
namespace {

// Exercises small behaviours that scene content carries: a camera-in-bounds trigger, a feeder of
// material values, links between objects, a turn towards the user, a delayed button press and a
// date text. The first three run in a fixture that makes AR count as on and gives the scene
// manager a rig with a camera, which tests move by hand. The turn and the date text are plain
// calculations and need no world, while the button test builds a fresh world for each of its
// cases. Timed behaviour is observed by running the world's clock for chosen spans.
struct ARIsOn : Engine::Component, General::IARSwitch {
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return true; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
};

class ContentBehavioursTest : public ::testing::Test {
 protected:
  Engine::World world;
  // Declared after the world because it is built from it; members are destroyed in reverse order,
  // so the scope ends before the world does.
  Engine::World::Scope scope{world};
  Engine::Node* camera = nullptr;

  void SetUp() override {
    ARSceneManager* scenes = ARSceneManager::Instance();
    auto* ar = world.CreateNode("AR")->AddComponent<ARIsOn>();
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    camera = world.CreateNode("ARCamera");
    auto* cam = camera->AddComponent<Engine::Camera>();
    auto* rig = world.CreateNode("Rig")->AddComponent<ARCalibration::ARSetupManager>();
    rig->arCamera = cam->Weak<Engine::Camera>();
    // Captures the rig weakly, so the manager gets null rather than a dangling pointer if it asks
    // after the rig is gone.
    scenes->arSetupManager = [weak = rig->Weak<ARCalibration::ARSetupManager>()] { return weak.Get(); };
  }
};

TEST_F(ContentBehavioursTest, TheCameraEntersAndLeavesTheBoundsOnHalfSecondTicks) {
  camera->SetPosition({5, 0, 0});
  std::vector<std::string> events;
  ContentTriggerOnBounds* trigger = nullptr;
  world.Build([&] {
    Engine::Node* node = world.CreateNode("Zone");
    auto* box = node->AddComponent<Engine::BoxCollider>();
    // A box of size 2 reaches 1 m from its centre on each axis, so a camera at x = 5 is outside
    // and one at the origin is inside.
    box->size = glm::vec3(2.0f);
    trigger = node->AddComponent<ContentTriggerOnBounds>();
    trigger->_collider = box->Weak<Engine::Collider>();
  });
  (void)trigger->onTriggerEnter.Subscribe([&] { events.push_back("enter"); });
  (void)trigger->onTriggerExit.Subscribe([&] { events.push_back("exit"); });
  world.RunFor(0.6);
  // Moved at 0.6 s, just after the tick at 0.5 s. At 0.9 s nothing has been noticed yet; the tick
  // at 1.0 s raises the enter before the check at 1.2 s.
  camera->SetPosition({0, 0, 0});
  world.RunFor(0.3);
  EXPECT_TRUE(events.empty()) << "tested only every 0.5 s";
  world.RunFor(0.3);
  EXPECT_EQ(events, (std::vector<std::string>{"enter"}));
  camera->SetPosition({5, 0, 0});
  // Runs from 1.2 s to 1.75 s, which takes in the tick at 1.5 s and so exactly one exit.
  world.RunFor(0.55);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));
  // No time passes after this, so the second exit is raised by the disable itself. Listeners must
  // cope with an exit that no enter preceded.
  trigger->SetEnabled(false);
  EXPECT_EQ(events.back(), "exit") << "a disable raises the exit whether or not the camera was inside";
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(ContentBehavioursTest, OnlyTheFirstPositionEntryIsFedAndAnUnmovedSourceFeedsNothing) {
  Engine::Node* source = world.CreateNode("Source");
  Engine::Renderer* r = nullptr;
  world.Build([&] {
    Engine::Node* node = world.CreateNode("Fed");
    r = node->AddComponent<Engine::MeshRenderer>();
    r->SetSharedMaterial(std::make_shared<Engine::Material>("m"));
    // -1 marks a property that was never fed, since a fed position from this source would write
    // other values.
    r->OwnMaterial()->SetVector("_First", glm::vec4(-1));
    r->OwnMaterial()->SetVector("_Second", glm::vec4(-1));
    auto* feeder = node->AddComponent<ContentMaterialPropertiesUpdater>();
    feeder->renderer = {r->Weak<Engine::Renderer>()};
    feeder->sourceObject = source->Weak();
    feeder->updateInterval = 0.5f;
    MaterialProperty first, second;
    first.propertyName = "_First";
    first.type = PropertyType::Position;
    second.propertyName = "_Second";
    second.type = PropertyType::Position;
    // Both entries are of type Position and in this order; only the first of that type receives
    // the source's position.
    feeder->materialProperties = {first, second};
  });
  world.RunFor(0.1);
  EXPECT_EQ(r->OwnMaterial()->GetVector("_First"), glm::vec4(-1)) << "the origin equals the last fed zero";
  source->SetPosition({1, 2, 3});
  // Longer than the 0.5 s interval, so at least one update falls after the move. The position
  // arrives as a vector whose fourth component is 0.
  world.RunFor(0.6);
  EXPECT_EQ(r->OwnMaterial()->GetVector("_First"), glm::vec4(1, 2, 3, 0));
  EXPECT_EQ(r->OwnMaterial()->GetVector("_Second"), glm::vec4(-1));
}

TEST_F(ContentBehavioursTest, LinkedObjectsSwitchTogetherByExactIdentifier) {
  auto make = [&](const std::string& name, const std::string& id, std::vector<std::string> links) {
    auto* rel = world.CreateNode(name)->AddComponent<SceneObjectRelationship>();
    rel->identifier = id;
    rel->linkedSceneObjects = std::move(links);
    return rel;
  };
  // "Lamp" matches no identifier here. It is a prefix of "Lamp2", so the other object staying
  // active shows that the whole identifier has to match. The third link names the door itself.
  SceneObjectRelationship* door = make("door", "door", {"lamp", "Lamp", "door"});
  SceneObjectRelationship* lamp = make("lamp", "lamp", {});
  SceneObjectRelationship* other = make("other", "Lamp2", {});
  SceneObjectRelationship* unnamed = make("unnamed", "", {});
  door->SetLinkedObjectsActive(false);
  EXPECT_FALSE(lamp->GetNode().ActiveSelf());
  EXPECT_FALSE(door->GetNode().ActiveSelf()) << "a relationship may switch itself";
  EXPECT_TRUE(other->GetNode().ActiveSelf());
  EXPECT_TRUE(unnamed->GetNode().ActiveSelf());
}

TEST(RotateSceneToUserTurn, TheArrowsSideFollowsTheCameraAndStaysWithinATenthOfADegree) {
  const glm::quat none = RotateSceneToUser::TurnFor(0.0f, 90.0f);
  // A quaternion and its negative describe the same rotation, so the absolute value of w is
  // compared; 1 means no turn.
  EXPECT_FLOAT_EQ(std::abs(none.w), 1.0f) << "heading + 90 already along the camera";
  // 0.05 degrees off is within the allowed tenth of a degree, so no turn is made.
  EXPECT_FLOAT_EQ(std::abs(RotateSceneToUser::TurnFor(0.0f, 90.05f).w), 1.0f);
  // The side is at 0 + 90 = 90 degrees and the camera at 180, so the turn is 90 degrees about y.
  // It carries +x, heading 90, to -z, heading 180.
  const glm::quat turn = RotateSceneToUser::TurnFor(0.0f, 180.0f);
  const glm::vec3 turned = turn * glm::vec3(1, 0, 0);  // the arrow's side, heading 90
  EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
  EXPECT_NEAR(turned.z, -1.0f, 1e-5f);
}

TEST(AutomaticButtonClickTest, PressesAfterTheDelayOnEachEnablingAndNotAfterDestruction) {
  struct Case {
    bool pressOnActivation;
    float delay;
    int enables;
    bool destroyEarly;
    std::vector<double> expectedAt;
  };
  // A positive delay decides alone. With no delay the press depends on pressOnActivation, so the
  // fourth case never presses. Switching the node off does not cancel a pending press, hence the
  // two times in the fifth case.
  const Case cases[] = {
      {false, 2.0f, 1, false, {2.0}},
      {true, 2.0f, 1, false, {2.0}},   // the delay wins over pressOnActivation
      {true, 0.0f, 1, false, {0.0}},
      {false, 0.0f, 1, false, {}},
      {false, 2.0f, 2, false, {2.0, 2.5}},  // enabled again 0.5 s later: two presses
      {false, 2.0f, 1, true, {}},      // destroyed before its press
  };
  for (const Case& c : cases) {
    Engine::World world;
    Engine::World::Scope scope{world};
    std::vector<double> pressedAt;
    auto* button = world.CreateNode("Button")->AddComponent<Engine::Button>();
    (void)button->OnClick().Subscribe([&] { pressedAt.push_back(world.GetClock().Time()); });
    Engine::Node* node = world.CreateNode("Auto");
    // Kept inactive until the fields are set, because enabling is what starts the delay and reads
    // the options.
    node->SetActive(false);
    auto* automatic = node->AddComponent<AutomaticButtonClick>();
    automatic->pressOnActivation = c.pressOnActivation;
    automatic->delay = c.delay;
    automatic->button = button->Weak<Engine::Button>();
    const double start = world.GetClock().Time();
    node->SetActive(true);
    if (c.enables > 1) {
      // Steps of 0.125 s are exact in binary, so the recorded times can be compared with ==
      // against 2.0 and 2.5.
      world.RunFor(0.5, 0.125);
      node->SetActive(false);
      node->SetActive(true);
    }
    if (c.destroyEarly) {
      world.RunFor(1.0, 0.125);
      // Destroys only the component, 1.0 s into its 2.0 s delay; the button lives on and would
      // still record a press.
      world.DestroyImmediate(automatic);
    }
    // Long enough for the latest expected press: 0.5 s + 3.0 s = 3.5 s covers the one at 2.5 s.
    world.RunFor(3.0, 0.125);
    for (double& t : pressedAt) t -= start;
    EXPECT_EQ(pressedAt, c.expectedAt) << "press " << c.pressOnActivation << " delay " << c.delay << " enables "
                                       << c.enables << (c.destroyEarly ? " destroyed" : "");
  }
}

TEST(SetVHSDateTimeTest, FollowsTheLanguagesPatternsAndDayNames) {
  // Only date and time are filled in, with no day name, so "Fri" and "Fr." have to come from
  // Format.
  Engine::DateTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 15;  // a Friday
  t.hour = 18;
  t.minute = 5;
  const std::string en = SetVHSDateTime::Format("en", t);
  const std::string de = SetVHSDateTime::Format("de", t);
  EXPECT_NE(en.find("\nFri 3/15/24"), std::string::npos) << en;
  // rfind with start position 0 can only match at the beginning, so this demands that the text
  // opens with the 24-hour time and a line break.
  EXPECT_EQ(de.rfind("18:05\n", 0), 0u) << de;
  EXPECT_NE(de.find("Fr."), std::string::npos) << de;
  EXPECT_NE(en, de);
}

}  // namespace
}  // namespace Mirvel::ARScene
