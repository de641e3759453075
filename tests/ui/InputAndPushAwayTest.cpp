// The keyboard helper's scroll and content enlargement (following the
// keyboard's latest height), and push-away elements moving their target.
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/ScrollRect.h"
#include "engine/VerticalLayoutGroup.h"
#include "platform/device/NativeKeyboard.h"
#include "ui/InputKeyboardHelper.h"
#include "ui/UIPushAway.h"
#include "UiTestWorld.h"

namespace Mirvel::UI {
namespace {

using Testing::UiTestWorld;

// An input field inside a scrolling list, with the helper on the field's own node. The content is
// 3000 high in a view of 2000, so there is room to scroll.
class KeyboardHelperTest : public ::testing::Test {
 protected:
  KeyboardHelperTest() {
    // The screen is set and two frames pass before the rects are made, so they are placed on a
    // canvas that already has its size.
    t.Device().SetScreen(1000, 2000, 400.0f);
    t.Frames(2);
    Engine::Node* canvas = t.Canvas();
    Engine::RectTransform* view = t.Rect(canvas, "List", {1000, 2000});
    scroller = view->GetNode().AddComponent<Engine::ScrollRect>();
    content = t.Rect(&view->GetNode(), "Content", {1000, 3000});
    group = content->GetNode().AddComponent<Engine::VerticalLayoutGroup>();
    element = content->GetNode().AddComponent<Engine::LayoutElement>();
    // The base that the helper's enlargement is added to and later taken off from.
    element->SetMinHeight(3000);
    scroller->content = content->Weak<Engine::RectTransform>();
    Engine::RectTransform* fieldRect = t.Rect(&content->GetNode(), "Field", {800, 100});
    field = fieldRect->GetNode().AddComponent<Engine::InputField>();
    caret = t.Rect(&fieldRect->GetNode(), "Caret", {2, 40});
    helper = fieldRect->GetNode().AddComponent<InputKeyboardHelper>();
    helper->resizeVerticalInputField = field->Weak<Engine::InputField>();
    // The tests move this rect themselves instead of typing, so the caret's height is known
    // exactly.
    helper->_caret = caret->Weak<Engine::RectTransform>();
    // Wired after it woke: enabling it again subscribes to the field.
    helper->SetEnabled(false);
    helper->SetEnabled(true);
  }
  // Puts the bottom edge of the caret at height y: CaretAt(500) centres it at 520, so it spans 500
  // to 540.
  void CaretAt(float y) {
    caret->GetNode().SetPosition({500, y + 20, 0});  // its pivot is centred; 40 high
  }
  void Keyboard(int h) { Platform::Device::NativeKeyboard::Of(t.world).SetHeight(h); }

  UiTestWorld t;
  // Declared after t because it needs its world, and so ends before that world is destroyed.
  Engine::World::Scope scope{t.world};
  Engine::ScrollRect* scroller = nullptr;
  Engine::RectTransform* content = nullptr;
  Engine::VerticalLayoutGroup* group = nullptr;
  Engine::LayoutElement* element = nullptr;
  Engine::InputField* field = nullptr;
  Engine::RectTransform* caret = nullptr;
  InputKeyboardHelper* helper = nullptr;
};

TEST_F(KeyboardHelperTest, AKeyboardOverOneHundredPixelsScrollsTheCaretClear) {
  field->ActivateInputField();
  CaretAt(500);
  const float before = content->AnchoredPosition().y;
  // The limit itself does not count as a keyboard: at 100 nothing scrolls and editing does not
  // begin.
  Keyboard(100);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, before);
  EXPECT_FALSE(helper->isEditing);
  Keyboard(600);
  EXPECT_TRUE(helper->isEditing);
  // The enlargement shows up in two places, the bottom padding and the minimum height, here 3000 +
  // 600 = 3600.
  EXPECT_EQ(helper->AddedHeight(), 600);
  EXPECT_EQ(group->Padding().bottom, 600);
  EXPECT_FLOAT_EQ(element->MinHeight(), 3600.0f);
}

// With the keyboard's top at 400, a caret edge at 419 is inside the margin of 20 and must scroll,
// while one at 421 must not.
TEST_F(KeyboardHelperTest, TheCaretMarginIsTwentyUnits) {
  field->ActivateInputField();
  for (float above : {19.0f, 21.0f}) {
    SCOPED_TRACE(above);
    CaretAt(400 + above);
    // Read anew in each pass, as the first pass scrolls the content. The caret is placed by its
    // world position, so that scroll does not shift the second case.
    const float before = content->AnchoredPosition().y;
    // Set directly rather than through the keyboard, so that the scroll is measured without the
    // enlargement.
    helper->_lastKeyboardHeight = 400;
    helper->ScrollToCaret();
    EXPECT_EQ(content->AnchoredPosition().y != before, above < 20.0f);
  }
}

TEST_F(KeyboardHelperTest, TheEnlargementFollowsTheLatestHeightAndComesOffExactly) {
  field->ActivateInputField();
  CaretAt(300);
  Keyboard(600);
  // A new height replaces the old one: the padding becomes 750, not 600 + 750, and shrinks again
  // to 650 below.
  Keyboard(750);  // suggestions row shown
  EXPECT_EQ(helper->AddedHeight(), 750);
  EXPECT_EQ(group->Padding().bottom, 750);
  Keyboard(650);
  EXPECT_EQ(group->Padding().bottom, 650);
  // Leaving the field takes the enlargement off although the keyboard still reports 650, and the
  // minimum height is back at its first value.
  field->DeactivateInputField();
  EXPECT_EQ(group->Padding().bottom, 0);
  EXPECT_FLOAT_EQ(element->MinHeight(), 3000.0f);
  EXPECT_FALSE(helper->isEditing);
}

TEST_F(KeyboardHelperTest, AnInactiveHelperHearsNoKeyboard) {
  auto& keyboard = Platform::Device::NativeKeyboard::Of(t.world);
  // Counted while the helper is still subscribed, so its removal must lower the number by exactly
  // one.
  const std::size_t before = keyboard.OnKeyboardHeightChanged.Count();
  t.world.DestroyImmediate(&helper->GetNode());
  EXPECT_EQ(keyboard.OnKeyboardHeightChanged.Count(), before - 1);
  // No check follows: the point is that raising the event reaches no handler of the destroyed
  // helper. The helper pointer must not be used from here on.
  Keyboard(800);
}

// The target stands from 300 to 400 and the sheet, once active, from 0 to 400 at a canvas scale of
// 1, so they overlap. Both have their pivot at the bottom, which makes Position().y the bottom
// edge.
class PushAwayTest : public ::testing::Test {
 protected:
  PushAwayTest() {
    Engine::Node* canvas = t.Canvas();
    target = t.Rect(canvas, "Target", {200, 100});
    target->SetPivot({0.5f, 0});
    target->GetNode().SetPosition({500, 300, 0});
    targetComponent = target->GetNode().AddComponent<UIPushAwayTarget>();
    pusher = t.Rect(canvas, "Sheet", {1000, 400});
    pusher->SetPivot({0.5f, 0});
    pusher->GetNode().SetPosition({500, 0, 0});
    // Switched off before the component is added, so that nothing is pushed until a test activates
    // the sheet.
    pusher->GetNode().SetActive(false);
    pusher->GetNode().AddComponent<UIPushAway>();
  }
  UiTestWorld t;
  Engine::World::Scope scope{t.world};
  Engine::RectTransform* target = nullptr;
  UIPushAwayTarget* targetComponent = nullptr;
  Engine::RectTransform* pusher = nullptr;
};

TEST_F(PushAwayTest, AnOverlappingElementPushesTheTargetAboveItAndItReturns) {
  pusher->GetNode().SetActive(true);
  t.Frames(1);
  // Sizes are in canvas units and positions in world units, so the sheet's height of 400 and the
  // gap of 50 are scaled before they are compared. At a scale of 1 the target stands at 450.
  const float scale = target->GetNode().GetComponentInParent<Engine::Canvas>(true)->ScaleFactor();
  EXPECT_FLOAT_EQ(target->GetNode().Position().y, 400 * scale + 50 * scale);
  pusher->GetNode().SetActive(false);
  t.Frames(1);
  EXPECT_FLOAT_EQ(target->GetNode().Position().y, 300.0f);
  EXPECT_TRUE(UIPushAway::ActivePushAways(t.world).empty());
}

// A pushed target at rest is left alone (its pose stamp stays, so what is
// measured from it is kept), and still follows when the pusher moves or
// leaves after those idle frames.
TEST_F(PushAwayTest, APushedTargetAtRestKeepsItsPoseAndFollowsThePusherLater) {
  pusher->GetNode().SetActive(true);
  // The push has settled after these frames, so the stamp below belongs to the resting pose.
  t.Frames(2);
  const float scale = target->GetNode().GetComponentInParent<Engine::Canvas>(true)->ScaleFactor();
  const std::uint64_t stamp = target->GetNode().PoseStamp();
  t.Frames(5);
  EXPECT_EQ(target->GetNode().PoseStamp(), stamp) << "not moved down and up again every frame";
  EXPECT_FLOAT_EQ(target->GetNode().Position().y, 400 * scale + 50 * scale);
  // At a canvas scale of 1 the sheet's top rises from 400 to 500, and the target goes from 450 to
  // 550.
  pusher->GetNode().SetPosition(pusher->GetNode().Position() + glm::vec3(0, 100, 0));
  t.Frames(1);
  EXPECT_FLOAT_EQ(target->GetNode().Position().y, 500 * scale + 50 * scale) << "follows the pusher up";
  pusher->GetNode().SetPosition(pusher->GetNode().Position() - glm::vec3(0, 100, 0));
  t.Frames(1);
  EXPECT_FLOAT_EQ(target->GetNode().Position().y, 400 * scale + 50 * scale) << "and down";
  pusher->GetNode().SetActive(false);
  t.Frames(1);
  EXPECT_FLOAT_EQ(target->GetNode().Position().y, 300.0f);
}

// A bar at the bottom of a canvas and a sheet below it, as the app's
// navigation buttons and bottom sheet stand; built before anything wakes, so
// the canvas gets its size after both were placed.
TEST(PushAway, TheTargetMovesByItsAnchoredPositionOnOverlayAndCameraCanvases) {
  // The two modes place the canvas differently in the world, so the checks use anchored positions,
  // which are in canvas units and expect the same numbers from both.
  for (const Engine::CanvasRenderMode mode :
       {Engine::CanvasRenderMode::ScreenSpaceOverlay, Engine::CanvasRenderMode::ScreenSpaceCamera}) {
    const bool camera = mode == Engine::CanvasRenderMode::ScreenSpaceCamera;
    SCOPED_TRACE(camera ? "camera canvas" : "overlay canvas");
    UiTestWorld t;
    Engine::World::Scope scope{t.world};
    Engine::RectTransform* bar = nullptr;
    Engine::Node* sheet = nullptr;
    t.world.Build([&] {
      Engine::Node* eye = t.world.CreateNode("camera");
      // Away from the origin, so that on the camera canvas world positions differ from canvas
      // positions.
      eye->SetPosition({3, 1.5f, -2});
      auto* cam = eye->AddComponent<Engine::Camera>();
      Engine::Node* canvasNode = t.world.CreateNode("canvas");
      auto* canvas = canvasNode->AddComponent<Engine::Canvas>();
      canvas->renderMode = mode;
      canvas->worldCamera = cam->Weak<Engine::Camera>();
      canvas->planeDistance = 1.0f;
      Engine::Node* barNode = t.world.CreateNode("bar", canvasNode);
      bar = barNode->AddComponent<Engine::RectTransform>();
      // Anchored and pivoted at the bottom centre, so the anchored y is the height of the bar's
      // bottom edge: it spans 30 to 150.
      bar->SetGeometry({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {600, 120}, {0, 30});
      barNode->AddComponent<UIPushAwayTarget>();
      sheet = t.world.CreateNode("sheet", canvasNode);
      // Stretched over the canvas width and 400 high from the bottom edge, so it covers the bar
      // once it is active. The bar then belongs at 400 + 50 = 450.
      sheet->AddComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {1, 0}, {0.5f, 0}, {0, 400}, {0, 0});
      sheet->AddComponent<UIPushAway>();
      sheet->SetActive(false);
    });
    t.Frames(1);
    EXPECT_FLOAT_EQ(bar->AnchoredPosition().y, 30) << "nothing overlaps it";
    sheet->SetActive(true);
    t.Frames(1);
    EXPECT_FLOAT_EQ(bar->AnchoredPosition().y, 450) << "its bottom edge 50 units above the sheet's top";
    // The push has to be worked out from the resting place of the bar; adding to the already
    // pushed place would move it further with each frame.
    t.Frames(1);
    EXPECT_FLOAT_EQ(bar->AnchoredPosition().y, 450) << "a push that holds does not creep";
    t.Turn();  // the canvas takes a new size, and on a camera canvas a new scale
    t.Frames(1);
    EXPECT_FLOAT_EQ(bar->AnchoredPosition().y, 450) << "after the screen turned";
    // The bar must return to its anchored 30, not to a world position remembered from before the
    // screen turned.
    sheet->SetActive(false);
    t.Frames(1);
    EXPECT_FLOAT_EQ(bar->AnchoredPosition().y, 30) << "back where it was anchored";
  }
}

}  // namespace
}  // namespace Mirvel::UI
