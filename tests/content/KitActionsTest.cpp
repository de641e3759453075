// The interactive kit's tap trigger, creator-only content, UI drag, drop and
// text actions, animator, camera, guiding-line and lookup actions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ar/scene/GuidingSplineManager.h"
#include "ar/scene/SceneCollaborators.h"
#include "content/ContentAnimateBehaviour.h"
#include "content/ContentGetTransform.h"
#include "content/ContentOnlyVisibleInEditMode.h"
#include "content/ContentSnapToCamera.h"
#include "content/ContentSplineController.h"
#include "content/ContentTriggeredByRaycast.h"
#include "content/ContentUIDrag.h"
#include "content/ContentUIDropAndHover.h"
#include "content/ContentUITextUpdater.h"
#include "content/KitTap.h"
#include "content/KitTestRig.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
#include "engine/CanvasGroup.h"
#include "engine/MeshRenderer.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/UiScene.h"
#include "platform/gestures/Finger.h"

namespace Mirvel::Content {
namespace {

// The edit toolbar as the kit sees it: shown or not, and its show event.
struct FakeEditor : Engine::Component, ARScene::ISceneEditor {
  // One flag answers both the manipulation and the toolbar question, so a test cannot have one
  // without the other.
  bool shown = false;
  Engine::Event<Engine::Node&> removing;
  Engine::Event<> showToolbar;
  Engine::Event<> hideToolbar;
  Engine::Event<> deselected;
  bool IsObjectManipulationEnabled() const override { return shown; }
  bool IsEditToolbarShown() const override { return shown; }
  void AddEditingColliders(Engine::Node&) override {}
  void SetPickupButtonFace(int) override {}
  Engine::Event<Engine::Node&>& OnBeforeRemoveObject() override { return removing; }
  Engine::Event<>& OnShowToolbar() override { return showToolbar; }
  Engine::Event<>& OnHideToolbar() override { return hideToolbar; }
  Engine::Event<>& ObjectDeselected() override { return deselected; }
  // Like the real toolbar: each change raises its event.
  void Show(bool on) {
    // The flag changes before the event goes out, so a handler that asks IsEditToolbarShown from
    // inside the event already reads the new state.
    shown = on;
    if (on) showToolbar.Raise();
    else hideToolbar.Raise();
  }
};

// Adds a controllable toolbar to the kit rig and registers it with the scene manager, so the
// components under test meet it through the ISceneEditor interface.
class KitActionsTest : public KitTest {
 protected:
  FakeEditor* editor = nullptr;

  void SetUp() override {
    // The base set-up runs first because the lines after it build on the rig's world and scene
    // manager.
    KitTest::SetUp();
    editor = world.CreateNode("Editor")->AddComponent<FakeEditor>();
    // The scene manager gets a weak handle, while the component stays with its node. With shown
    // still false, a test starts outside edit mode until it calls Show(true).
    ARScene::ARSceneManager::Instance()->editor = editor->Weak<ARScene::ISceneEditor>();
  }

  // Projects a world point to its pixel and drops the depth, so taps are aimed at node positions
  // instead of fixed pixels that would break if the camera changed.
  glm::vec2 ScreenOf(glm::vec3 p) { return glm::vec2(camera->GetComponent<Engine::Camera>()->WorldToScreenPoint(p)); }
};

// A tap selects the node each time it hits it; the first miss after deselects it once.
TEST_F(KitActionsTest, ATapSelectsItsNodeAndAMissAfterwardsDeselectsOnce) {
  Engine::Node* near = world.CreateNode("Near");
  // With 0.5 boxes, Near covers x from -0.25 to 0.25 and Far x from 0.75 to 1.25, so a tap aimed
  // at the centre of one does not land on the other.
  near->SetPosition({0, 0, 3});
  near->AddComponent<Engine::BoxCollider>()->size = glm::vec3(0.5f);
  Engine::Node* far = world.CreateNode("Far");
  far->SetPosition({1, 0, 3});
  far->AddComponent<Engine::BoxCollider>()->size = glm::vec3(0.5f);
  // A trigger volume on the way is no obstacle for a finger.
  Engine::Node* volume = world.CreateNode("Volume");
  // The box of size 2 spans z from 0.5 to 2.5, in front of Near's face at 2.75. If trigger
  // colliders stopped the ray, the taps on Near below would miss.
  volume->SetPosition({0, 0, 1.5f});
  auto* box = volume->AddComponent<Engine::BoxCollider>();
  box->size = glm::vec3(2.0f);
  box->isTrigger = true;
  auto* trigger = near->AddComponent<ContentTriggeredByRaycast>();
  (void)trigger->onPrefabSelected.Subscribe([&](Engine::Node* n) { events.push_back("selected " + n->Name()); });
  (void)trigger->onPrefabDeselected.Subscribe([&](Engine::Node* n) { events.push_back("deselected " + n->Name()); });
  // This ray does hit a collider, but Far's and not the trigger's own node, so it counts as a
  // miss.
  trigger->Tap(ScreenOf({1, 0, 3}));
  EXPECT_TRUE(events.empty()) << "a miss while not selected says nothing";
  trigger->Tap(ScreenOf({0, 0, 3}));
  // Selecting is no toggle: a second hit raises the selected event again and leaves the node
  // selected.
  trigger->Tap(ScreenOf({0, 0, 3}));
  trigger->Tap(ScreenOf({1, 0, 3}));
  // A second miss in a row, this time near the screen's corner. The selection is already gone, so
  // no further deselect may be logged.
  trigger->Tap(glm::vec2(1, 1));
  EXPECT_EQ(events, (std::vector<std::string>{"selected Near", "selected Near", "deselected Near"}));
  // The earlier misses left the node unselected, so the check shows that this tap selects nothing:
  // Near's face at 2.75 lies beyond a reach of 2.
  trigger->raycastMaxDistance = 2.0f;
  trigger->Tap(ScreenOf({0, 0, 3}));
  EXPECT_FALSE(trigger->IsSelected()) << "beyond the ray's length";
  // The reach is restored first, so that the empty layer mask alone can make the next tap fail.
  trigger->raycastMaxDistance = 100.0f;
  trigger->hitLayer = 0;
  trigger->Tap(ScreenOf({0, 0, 3}));
  EXPECT_FALSE(trigger->IsSelected()) << "on no layer of the mask";
}

TEST_F(KitActionsTest, TapsOverTheUiOrHeldTooLongOrMovedTooFarAreNoTaps) {
  // The rows pin the limits: an age of 0.5 still passes and 0.6 does not. A move of (20, 0) passes
  // while (15, 15), about 21.2 long, fails although each axis moved less than 20, so the axes are
  // judged together.
  struct Case {
    bool overGui;
    bool canceled;
    double age;
    glm::vec2 moved;
    bool tap;
  } const cases[] = {{false, false, 0.1, {0, 0}, true},  {true, false, 0.1, {0, 0}, false},
                     {false, true, 0.1, {0, 0}, false},  {false, false, 0.6, {0, 0}, false},
                     {false, false, 0.5, {20, 0}, true}, {false, false, 0.1, {15, 15}, false}};
  for (const Case& c : cases) {
    Platform::Gestures::Finger f;
    f.startedOverGui = c.overGui;
    f.canceled = c.canceled;
    f.age = c.age;
    f.startScreenPosition = {100, 100};
    f.screenPosition = glm::vec2(100, 100) + c.moved;
    EXPECT_EQ(Kit::IsTap(f), c.tap) << c.overGui << c.canceled << c.age;
  }
}

TEST_F(KitActionsTest, EditModeHoldsTapsBackOnlyWhenAskedAndStopForgetsTheSelection) {
  Engine::Node* node = world.CreateNode("Node");
  node->SetPosition({0, 0, 3});
  node->AddComponent<Engine::BoxCollider>()->size = glm::vec3(0.5f);
  auto* trigger = node->AddComponent<ContentTriggeredByRaycast>();
  // The toolbar is up while ignoreInputOnEditMode still has its default, which must let the tap
  // through.
  editor->Show(true);
  trigger->Tap(ScreenOf({0, 0, 3}));
  EXPECT_TRUE(trigger->IsSelected()) << "edit mode is followed only with ignoreInputOnEditMode";
  // Clearing the selection here also matters for the next part: a leftover selection would make
  // its IsSelected check fail whether or not the tap was held back.
  trigger->StopPrefab();
  EXPECT_FALSE(trigger->IsSelected());
  // No toolbar event is raised between setting this flag and the tap, so holding the tap back has
  // to rest on the toolbar state as it already stands.
  trigger->ignoreInputOnEditMode = true;
  trigger->StartPrefab();
  trigger->Tap(ScreenOf({0, 0, 3}));
  EXPECT_FALSE(trigger->IsSelected());
  editor->Show(false);
  // The test steps no frame after hiding the toolbar, so the edit state is refreshed by hand
  // before the next tap.
  trigger->UpdateEditState();
  trigger->Tap(ScreenOf({0, 0, 3}));
  EXPECT_TRUE(trigger->IsSelected());
}

// Who sees creator-only content, and when.
TEST_F(KitActionsTest, OnlyACreatorInEditModeSeesCreatorOnlyContent) {
  struct Case {
    bool creator;
    bool toolbar;
    bool visible;
  } const cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.creator) + " " + std::to_string(c.toolbar));
    if (c.creator)
      Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
    else
      Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guide>());
    // Persona and toolbar are settled before the component is added, so the checks right after
    // AddComponent see its first decision and not a reaction to a later event.
    editor->Show(c.toolbar);
    Engine::Node* aid = world.CreateNode("Aid");
    Engine::Node* marker = world.CreateNode("Marker", aid);
    auto* renderer = aid->AddComponent<Engine::MeshRenderer>();
    auto* label = aid->AddComponent<Engine::Text>();
    // An alpha of 0.5 differs from both renderer alphas expected below, 1 and 0, so hiding the
    // label by overwriting its colour would be noticed.
    label->SetColor({1, 1, 1, 0.5f});
    auto* only = aid->AddComponent<ContentOnlyVisibleInEditMode>();
    EXPECT_EQ(only->IsShowing(), c.visible);
    EXPECT_EQ(renderer->Enabled(), c.visible);
    EXPECT_EQ(label->RendererAlpha(), c.visible ? 1.0f : 0.0f);
    EXPECT_EQ(label->Color().a, 0.5f) << "its own colour is kept";
    EXPECT_EQ(marker->ActiveSelf(), c.visible);
    // Flipping the toolbar turns the creator rows around: the one that began hidden must now show
    // and the one that began visible must hide. The guide rows stay hidden either way.
    editor->Show(!c.toolbar);
    world.StepFrames(1);
    EXPECT_EQ(only->IsShowing(), c.creator && !c.toolbar) << "follows the toolbar for a creator only";
    // Removes the aid along with its marker, so that it does not react to the persona and toolbar
    // changes of the next row.
    world.DestroyImmediate(aid);
  }
}

TEST_F(KitActionsTest, APersonaChangeDecidesAgainOnWhatIsActiveThen) {
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guide>());
  Engine::Node* aid = world.CreateNode("Aid");
  Engine::Node* note = world.CreateNode("Note", aid);
  note->AddComponent<Engine::Text>();
  (void)aid->AddComponent<ContentOnlyVisibleInEditMode>();
  // An assertion and not an expectation, since the last check means nothing unless adding the
  // component as a guide really switched the note off.
  ASSERT_FALSE(note->ActiveSelf());
  editor->Show(true);
  // Creator and toolbar now both speak for showing, yet the note stays off: the persona change
  // gathers the active children afresh, and the note is inactive at that moment, so it is left
  // out.
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
  EXPECT_FALSE(note->ActiveSelf()) << "children it switched off are no longer its own";
}

// Dragging through the real event system: the pointer's pixels over the
// canvas scale, the element letting the drop through to the target under it.
TEST(KitUIDragTest, ADraggedCardMovesByPixelsOverScaleAndDropsOnTheTargetUnderIt) {
  Engine::Testing::UiScene s;
  // Declared after the scene, so it is destroyed before the world it refers to.
  Engine::World::Scope scope(s.world);
  Engine::Node* canvasNode = s.MakeCanvas("Canvas", 0, 2.0f);
  Engine::Node* slot = s.MakeRect(canvasNode, "Slot", {0, 0}, {400, 400});
  // The card covers 50 to 100 canvas units on both axes, inside the slot's 0 to 400, so the
  // pointer stays above the slot for the whole drag.
  Engine::Node* card = s.MakeRect(canvasNode, "Card", {50, 50}, {50, 50});
  auto* drag = card->AddComponent<ContentUIDrag>();
  drag->canvas = canvasNode->GetComponent<Engine::Canvas>()->Weak<Engine::Canvas>();
  drag->alphaOnDrag = 0.5f;
  auto* drop = slot->AddComponent<ContentUIDropAndHover>();
  drop->setColorOnHover = true;
  drop->image = slot->GetComponent<Engine::Image>()->Weak<Engine::Image>();
  std::vector<std::string> log;
  // No valid alpha is negative, so the later check fails if the start event does not arrive.
  float alphaWhileDragged = -1;
  (void)drag->onStartDrag.Subscribe([&](Engine::RectTransform*) {
    log.push_back("start");
    // Read inside the handler because the alpha is back at 1 after the drop. It also shows that
    // the drag alpha is applied before onStartDrag is raised.
    alphaWhileDragged = card->GetComponent<Engine::CanvasGroup>()->Alpha();
  });
  (void)drag->onStopDrag.Subscribe([&](Engine::RectTransform*) { log.push_back("stop"); });
  (void)drop->onDrop.Subscribe([&](Engine::RectTransform* r) { log.push_back("drop " + r->GetNode().Name()); });
  (void)drop->onPointerEnter.Subscribe([&](Engine::RectTransform* r) { log.push_back("enter " + r->GetNode().Name()); });
  s.world.Step(Engine::Testing::UiScene::kFrame);
  // Canvas units are pixels / 2: the card's centre (75, 75) sits at pixel (150, 150).
  s.Down(1, {150, 150});
  // The drag comes in two moves of 20 and 80 pixels. The expected shift counts the full 100, so
  // the pixels that start the drag must not be lost.
  s.Move(1, {170, 150});
  s.Move(1, {250, 150});
  // Copied before the finger lifts, so the check measures the drag itself and not what the drop
  // may do to the position.
  const glm::vec2 moved = card->GetComponent<Engine::RectTransform>()->AnchoredPosition();
  s.Up(1, {250, 150});
  EXPECT_NEAR(moved.x, 50.0f + 100.0f / 2.0f, 0.01f) << "100 px of pointer moved it 50 units";
  EXPECT_FLOAT_EQ(alphaWhileDragged, 0.5f);
  EXPECT_FLOAT_EQ(card->GetComponent<Engine::CanvasGroup>()->Alpha(), 1.0f);
  // Blocking must return after the drop, or the card would keep letting the pointer through and
  // could not be grabbed again.
  EXPECT_TRUE(card->GetComponent<Engine::CanvasGroup>()->BlocksRaycasts());
  // The slot under the card is entered only once the card lets the pointer through.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "enter Slot", "drop Card", "stop"}));
  EXPECT_EQ(slot->GetComponent<Engine::Image>()->Color(), drop->exitColor) << "the lifted finger left it";
  // Besides being checked, the reset puts the card back under pixel (150, 150), so the next press
  // really lands on it and the disabled flag is what prevents the drag.
  drag->Reset();
  EXPECT_EQ(card->GetComponent<Engine::RectTransform>()->AnchoredPosition(), glm::vec2(50, 50));
  drag->dragIsEnable = false;
  log.clear();
  s.Down(1, {150, 150});
  s.Move(1, {250, 150});
  s.Up(1, {250, 150});
  EXPECT_EQ(card->GetComponent<Engine::RectTransform>()->AnchoredPosition(), glm::vec2(50, 50));
  // Just the start entries are counted, because the pointer still passes over the slot and may log
  // hover events.
  EXPECT_EQ(std::count(log.begin(), log.end(), "start"), 0);
  drop->DisableHoverHighlighting();
  EXPECT_EQ(slot->GetComponent<Engine::Image>()->Color(), drop->exitColor);
}

TEST(KitTextTest, TimesShowMinutesAndSecondsWithTheirSign) {
  // Fractions are cut, not rounded, so 59.9 stays 00:59. The sign stands before the whole time, as
  // -605 is ten minutes and five seconds below zero. Minutes run past 59 without an hours part:
  // 3600 gives 60:00.
  struct Case {
    float seconds;
    const char* text;
  } const cases[] = {{75.4f, "01:15"}, {-30.0f, "-00:30"}, {600.0f, "10:00"}, {-605.0f, "-10:05"},
                     {59.9f, "00:59"}, {3599.0f, "59:59"}, {3600.0f, "60:00"}, {0.0f, "00:00"}};
  for (const Case& c : cases) EXPECT_EQ(ContentUITextUpdater::TimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(KitActionsTest, TextsNumbersAndSlidersAreWrittenWithEscapesShown) {
  Engine::Node* node = world.CreateNode("Counter");
  auto* text = node->AddComponent<Engine::Text>();
  auto* slider = node->AddComponent<Engine::Slider>();
  slider->SetMinValue(0);
  slider->SetMaxValue(10);
  auto* updater = node->AddComponent<ContentUITextUpdater>();
  // A Text sits on the same node, but the updater does not look for it; it writes only through the
  // reference set below.
  updater->SetNumberText(2.5f);
  EXPECT_EQ(updater->GetText(), "") << "without the text element nothing is written";
  updater->textcomponet = text->Weak<Engine::Text>();
  updater->slider = slider->Weak<Engine::Slider>();
  updater->SetNumberText(2.5f);
  EXPECT_EQ(updater->GetText(), "2.5");
  updater->SetNumberText(7);
  // Whole numbers are written without a decimal part, while 2.5 keeps its own.
  EXPECT_EQ(updater->GetText(), "7");
  // The doubled backslash puts two characters, a backslash and an n, into the string and not a
  // real line break.
  updater->SetText("one\\ntwo");
  EXPECT_EQ(text->GetText(), "one\\ntwo") << "the text is kept as written";
  EXPECT_EQ(text->Lines().size(), 2u) << "and shown on two lines";
  updater->SetSliderValue(4);
  // 4 + 9 would give 13, which the maximum of 10 cuts down.
  updater->IncreaseSliderValueBy(9);
  EXPECT_FLOAT_EQ(slider->Value(), 10.0f) << "the slider's range holds";
}

TEST_F(KitActionsTest, AnimationsPlayBoolsAndTriggersByTheirParameterType) {
  Engine::Node* node = world.CreateNode("Door");
  auto* animator = node->AddComponent<Engine::Animator>();
  auto* animate = node->AddComponent<ContentAnimateBehaviour>();
  // The node carries an Animator, but the behaviour's own reference is still empty and is not
  // filled from the node.
  animate->PlayEnterAnimation();
  EXPECT_TRUE(animator->CurrentState().empty()) << "no animator set: a warning, nothing played";
  animate->animator = animator->Weak<Engine::Animator>();
  std::vector<std::string> changes;
  (void)animator->OnChanged.Subscribe([&](const std::string& c) { changes.push_back(c); });
  animate->animationEnterName = "Open";
  animate->animationExitName = "Close";
  animate->animationEnterBool = true;
  animate->animationNameList = {"Idle", "Wave"};
  // The parameter type is still at its default here, which plays the animation name as a state.
  animate->PlayEnterAnimation();
  animate->PlayAnimation(1);
  // The list has two names and counts from 0, so 2 is one past the end and -1 lies before the
  // start. Both are ignored and leave no entry in changes.
  animate->PlayAnimation(2);
  animate->PlayAnimation(-1);
  animate->animationParameterType = AnimationParameterType::Bool;
  // The exit sends its own value, false; the true set for animationEnterBool must not carry over.
  animate->PlayExitAnimation();
  animate->animationParameterType = AnimationParameterType::Trigger;
  // A trigger has no value, so the bool argument does not show up in the recorded change.
  animate->PlayAnimation("Knock", false);
  animate->SetAnimationSpeed(0.5f);
  // Stopping keeps the speed set just before, and neither call adds an entry to changes.
  animate->StopAnimation();
  EXPECT_EQ(changes, (std::vector<std::string>{"play Open", "play Wave", "bool Close false", "trigger Knock"}));
  EXPECT_FLOAT_EQ(animator->speed, 0.5f);
  EXPECT_FALSE(animator->IsPlaying());
}

TEST_F(KitActionsTest, SnappingToTheCameraAndBackRestoresTheParentAndPoseOfTheEnable) {
  Engine::Node* holder = world.CreateNode("Holder");
  // The holder is off the origin so that local and world positions differ: the card at local (1,
  // 2, 3) stands at world (6, 2, 3).
  holder->SetPosition({5, 0, 0});
  Engine::Node* card = world.CreateNode("Card", holder);
  card->SetLocalPosition({1, 2, 3});
  // Added after the card is placed, because Reset returns to the parent and pose held when the
  // component was enabled.
  auto* snap = card->AddComponent<ContentSnapToCamera>();
  snap->offsetToCamera = {0, 0, 0.5f};
  snap->offsetRotationToCamera = {0, 90, 0};
  snap->SnapToCamera();
  EXPECT_EQ(card->Parent(), camera);
  // The offset is taken in the camera's own space, so it becomes the local position unchanged.
  EXPECT_EQ(card->LocalPosition(), glm::vec3(0, 0, 0.5f));
  EXPECT_NEAR(card->LocalEulerAngles().y, 90.0f, 0.01f);
  snap->Reset();
  EXPECT_EQ(card->Parent(), holder);
  EXPECT_EQ(card->LocalPosition(), glm::vec3(1, 2, 3));
}

TEST_F(KitActionsTest, TheGuidingLineIsPointedOnceUntilHiddenAndHidingFirstDoesNothing) {
  // The line exists from here on but is not yet registered with the scene manager, which is where
  // ShowSpline looks for it.
  auto* line = ARScene::GuidingSplineManager::CreateDefault(world);
  Engine::Node* spot = world.CreateNode("Spot");
  auto* spline = spot->AddComponent<ContentSplineController>();
  spline->HideSpline();
  EXPECT_FALSE(spline->IsVisible());
  spline->ShowSpline();
  EXPECT_FALSE(spline->IsVisible()) << "the scene manager knows no guiding line yet";
  ARScene::ARSceneManager::Instance()->guidingLine = line->Weak<Location::IGuidingLine>();
  spline->ShowSpline();
  EXPECT_TRUE(spline->IsVisible());
  // The line gets three seconds of world time before its target is read, so the check does not
  // depend on it being pointed at once.
  world.RunFor(3.0);
  EXPECT_EQ(line->target.Get(), spot) << "its own node unless told otherwise";
  Engine::Node* other = world.CreateNode("Other");
  // Changing the target does not move a line that is already shown; it has to be hidden before it
  // can be pointed elsewhere.
  spline->splineTarget = other->Weak();
  spline->ShowSpline();
  world.RunFor(3.0);
  EXPECT_EQ(line->target.Get(), spot) << "a second show while shown does nothing";
  spline->HideSpline();
  EXPECT_FALSE(spline->IsVisible());
}

TEST_F(KitActionsTest, LookupsReportTheCameraANamedNodeAndATaggedOne) {
  Engine::Node* statue = world.CreateNode("Statue");
  statue->SetTag("exhibit");
  Engine::Node* hidden = world.CreateNode("Hidden");
  hidden->SetTag("secret");
  // Inactive but with a name and a tag, so the fourth row can show that both searches pass over
  // it.
  hidden->SetActive(false);
  // In the first row name and tag are filled in but the switches are off, so nothing is reported.
  // Statue appears twice in the third because each successful search raises the event, even for
  // the same node. In the last, the failed name search does not hold back the camera.
  struct Case {
    bool camera, byName, byTag;
    std::string name, tag;
    std::vector<std::string> found;
  } const cases[] = {{false, false, false, "Statue", "exhibit", {}},
                     {true, false, false, "", "", {"ARCamera"}},
                     {false, true, true, "Statue", "exhibit", {"Statue", "Statue"}},
                     {false, true, true, "Hidden", "secret", {}},
                     {true, true, false, "Nobody", "", {"ARCamera"}}};
  for (const Case& c : cases) {
    std::vector<std::string> found;
    // Fields and subscription are set after AddComponent, yet the results are checked right after
    // Build without stepping a frame. The search therefore has to run once the lambda is done;
    // outside Build it could run before the settings are in place.
    world.Build([&] {
      Engine::Node* node = world.CreateNode("Lookup");
      auto* get = node->AddComponent<ContentGetTransform>();
      get->searchARCamera = c.camera;
      get->searchByName = c.byName;
      get->transformName = c.name;
      get->searchByTag = c.byTag;
      get->transformTag = c.tag;
      (void)get->OnTransformFound.Subscribe([&](Engine::Node* n) { found.push_back(n->Name()); });
    });
    EXPECT_EQ(found, c.found) << c.name << "/" << c.tag;
    // Each row creates a node of this name, so the old one must go before the next row looks it
    // up.
    world.DestroyImmediate(world.FindNode("Lookup"));
  }
}

}  // namespace
}  // namespace Mirvel::Content
