#include <gtest/gtest.h>

#include "engine/Canvas.h"
#include "engine/RectTransform.h"
#include "UiTestWorld.h"
#include "ui/SetSafeArea.h"

namespace Mirvel::UI::Testing {
namespace {

class SafeArea : public ::testing::Test {
 protected:
  SafeArea() {
    t.Device().SetScreen(1000, 2000, 460.0f);
    t.Screen().SetSafeArea({0, 100, 1000, 1750});  // 100 px at the bottom, 150 at the top
    canvas = t.Canvas();
  }

  // A rectangle stretched over the whole canvas.
  SetSafeArea* AddScreen(bool applyOnStart) {
    SetSafeArea* safe = nullptr;
    t.world.Build([&] {
      rect = t.Rect(canvas, "screen", {0, 0});
      rect->SetAnchorMin({0, 0});
      rect->SetAnchorMax({1, 1});
      safe = rect->GetNode().AddComponent<SetSafeArea>();
      safe->applyOnStart = applyOnStart;
    });
    return safe;
  }

  UiTestWorld t;
  Engine::Node* canvas = nullptr;
  Engine::RectTransform* rect = nullptr;
};

TEST_F(SafeArea, NothingAppliesItUnlessTheScreenOptsIn) {
  AddScreen(false);
  t.Run(0.5);
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_EQ(rect->OffsetMin(), glm::vec2(0, 0));
  EXPECT_EQ(rect->OffsetMax(), glm::vec2(0, 0));
}

TEST_F(SafeArea, InsetsByTheSafeAreaInCanvasUnitsWithoutCompounding) {
  canvas->GetComponent<Engine::Canvas>()->SetScaleFactor(2.0f);  // 500 x 1000 units
  SetSafeArea* safe = AddScreen(true);
  t.Frames(1);
  EXPECT_EQ(rect->OffsetMin(), glm::vec2(0, 50));
  EXPECT_EQ(rect->OffsetMax(), glm::vec2(0, -75));
  EXPECT_EQ(safe->lastSafeArea, (Engine::Rect{0, 100, 1000, 1750}));

  // The same safe area again: left as it is.
  rect->SetOffsetMin({0, 0});
  safe->Refresh();
  EXPECT_EQ(rect->OffsetMin(), glm::vec2(0, 0));

  // A new one, announced by a settled screen change.
  t.Screen().SetSafeArea({20, 0, 960, 2000});
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_EQ(rect->OffsetMin(), glm::vec2(10, 0));
  EXPECT_EQ(rect->OffsetMax(), glm::vec2(-10, 0));
}

}  // namespace
}  // namespace Mirvel::UI::Testing
