/*
 * Picks a scroll area's movement type by comparing the heights of viewport and text.
 * DisableScrolling only schedules the work; Apply reads both rectangles when the delay is over,
 * and leaves the movement type as it was if a part is missing.
 */
#include "ui/DisableScrollingIfEnoughSpace.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

void DisableScrollingIfEnoughSpace::Start() {
  if (!scrollRect.Get())
    if (auto* own = GetNode().GetComponent<Engine::ScrollRect>()) scrollRect = own->Weak<Engine::ScrollRect>();
  if (auto* detector = DetectDeviceOrientationChange::Instance())
    dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([this] { DisableScrolling(); });
  DisableScrolling();
}

void DisableScrollingIfEnoughSpace::OnDestroy() { dimensionsToken_.Remove(); }

void DisableScrollingIfEnoughSpace::DisableScrolling() {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // A waiting look is replaced, so two calls 0.4 s apart lead to one Apply, 1 s after the second.
  scheduler.Abort(pending_);
  pending_ = scheduler.After(kSettleSeconds, [this] { Apply(); }, Anchor().Flag());
}

void DisableScrollingIfEnoughSpace::Apply() {
  Engine::ScrollRect* scroll = scrollRect.Get();
  const Engine::Text* text = contentText.Get();
  const Engine::RectTransform* view = viewport.Get();
  if (!scroll || !text || !view) return;
  const Engine::RectTransform* textRect = text->GetRectTransform();
  if (!textRect) return;
  // Equal heights count as fitting.
  scroll->movementType = view->Rect().height >= textRect->Rect().height ? Engine::ScrollMovementType::Clamped
                                                                         : Engine::ScrollMovementType::Elastic;
}

}  // namespace Mirvel::UI
