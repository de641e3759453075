/*
 * Checks when a scroll view switches between elastic and clamped movement, depending on whether
 * its text fits the viewport. The size is judged one second after the start or a rotation, so the
 * tests resize the text, signal a rotation and look before and after that second.
 */
#include <gtest/gtest.h>

#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "UiTestWorld.h"
#include "ui/DisableScrollingIfEnoughSpace.h"

namespace Mirvel::UI::Testing {
namespace {

using Engine::ScrollMovementType;

TEST(DisableScrollingIfEnoughSpace, AFittingTextStopsBouncingOneSecondAfterARotation) {
  UiTestWorld t;
  Engine::RectTransform* viewport = nullptr;
  Engine::RectTransform* textRect = nullptr;
  Engine::ScrollRect* scroll = nullptr;
  t.world.Build([&] {
    Engine::RectTransform* area = t.Rect(t.Canvas(), "scroll", {400, 400});
    viewport = t.Rect(&area->GetNode(), "viewport", {400, 400});
    // At 600 units the text is 200 higher than the viewport.
    textRect = t.Rect(&viewport->GetNode(), "text", {400, 600});
    auto* text = textRect->GetNode().AddComponent<Engine::Text>();
    scroll = area->GetNode().AddComponent<Engine::ScrollRect>();
    scroll->content = textRect->Weak<Engine::RectTransform>();
    scroll->viewport = viewport->Weak<Engine::RectTransform>();
    auto* disabler = area->GetNode().AddComponent<DisableScrollingIfEnoughSpace>();
    disabler->contentText = text->Weak<Engine::Text>();
    disabler->viewport = viewport->Weak<Engine::RectTransform>();
  });
  t.Run(1.1);
  EXPECT_EQ(scroll->movementType, ScrollMovementType::Elastic) << "a longer text scrolls elastically";

  textRect->SetSizeDelta({400, 400});  // as high as the viewport: it fits
  t.Turn();
  // 0.9 seconds is still inside the delay. The 0.25 that follow bring the total to 1.15, just past
  // it.
  t.Run(0.9);
  EXPECT_EQ(scroll->movementType, ScrollMovementType::Elastic) << "not before the second is over";
  t.Run(0.25);
  EXPECT_EQ(scroll->movementType, ScrollMovementType::Clamped);

  // One unit more than the viewport's 400 is enough to need scrolling again.
  textRect->SetSizeDelta({400, 401});
  t.Detector().TriggerOrientationChangeEvent();
  t.Run(1.1);
  EXPECT_EQ(scroll->movementType, ScrollMovementType::Elastic);
}

}  // namespace
}  // namespace Mirvel::UI::Testing
