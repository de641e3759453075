/*
 * Reads where a control's lower edge sits on the screen and shifts a vertical layout's padding
 * until that edge clears the keyboard by a margin; the current lift is read back from the padding,
 * not stored.
 */
#include "screens/KeyboardLift.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"

namespace Mirvel::Screens {

float BottomPixelsOnScreen(const Engine::Node* control) {
  const auto* rect = control ? control->GetComponent<Engine::RectTransform>() : nullptr;
  if (!rect) return 0.0f;
  const float y = rect->GetWorldCorners()[0].y;
  const Engine::Canvas* canvas = control->GetComponentInParent<Engine::Canvas>(true);
  if (!canvas || canvas->renderMode == Engine::CanvasRenderMode::ScreenSpaceOverlay) return y;
  const Engine::Camera* camera = canvas->worldCamera.Get();
  if (!camera || camera->orthographicSize <= 0.0f) return y;
  const float screenHeight = static_cast<float>(Engine::Screen::Of(control->GetWorld()).Height());
  // Maps world y from [-size, size] to [0, screenHeight]: size 5, y -2.5 and height 2000 give 2.5
  // / 10 * 2000 = 500.
  return (y + camera->orthographicSize) / (2.0f * camera->orthographicSize) * screenHeight;
}

void LiftAboveKeyboard(Engine::VerticalLayoutGroup& layout, const Engine::RectOffset& restingPadding,
                       const Engine::Node* control, int keyboardHeight, float margin) {
  Engine::RectOffset padding = layout.Padding();
  const int applied = padding.bottom - restingPadding.bottom;
  // With margin 25 and keyboard 300, an unlifted edge at 100 gives clearance 75 and lift 225. On a
  // repeat the edge reads 325, less the applied 225, so clearance is 75 again.
  const long clearance = std::lrint(BottomPixelsOnScreen(control) - static_cast<float>(applied) - margin);
  const int lift = static_cast<int>(std::max(0L, static_cast<long>(keyboardHeight) - clearance));
  padding.top = restingPadding.top - lift;
  padding.bottom = lift + restingPadding.bottom;
  layout.SetPadding(padding);
  // The next call measures the corners, so they must already match this padding.
  if (auto* rect = layout.GetNode().GetComponent<Engine::RectTransform>())
    Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

}  // namespace Mirvel::Screens
