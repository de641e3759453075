/*
 * Awake finds the rectangle, Start applies the first inset, and a subscription held between
 * OnEnable and OnDisable refreshes it on later dimension changes.
 */
#include "ui/SetSafeArea.h"

#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

void SetSafeArea::Awake() {
  if (auto* rect = GetNode().GetComponent<Engine::RectTransform>())
    _rectTransform = rect->Weak<Engine::RectTransform>();
}

void SetSafeArea::Start() {
  if (applyOnStart) Refresh();
}

void SetSafeArea::OnEnable() {
  // Dropping any earlier token first keeps the component to one subscription.
  dimensionsToken_.Remove();
  if (!applyOnStart) return;
  if (auto* detector = DetectDeviceOrientationChange::Instance())
    dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([this] { Refresh(); });
}

void SetSafeArea::OnDisable() { dimensionsToken_.Remove(); }

void SetSafeArea::Refresh() {
  const Engine::Rect area = Engine::Screen::Of(GetWorld()).SafeArea();
  if (area == lastSafeArea) return;
  ApplySafeArea(area);
}

void SetSafeArea::ApplySafeArea(const Engine::Rect& area) {
  Engine::RectTransform* rect = _rectTransform.Get();
  if (!rect) return;
  // Recorded only once a rectangle exists; otherwise Refresh would take the area as already
  // applied.
  lastSafeArea = area;
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  const glm::vec2 screenSize(static_cast<float>(screen.Width()), static_cast<float>(screen.Height()));
  // The width the rectangle has without insets; its own width when its
  // anchors do not stretch (the insets then shift it only).
  float width = rect->ParentRect().width * (rect->AnchorMax().x - rect->AnchorMin().x);
  if (width <= 0.0f) width = rect->Rect().width;
  // A width of 400 units on a 1200 pixel screen gives 1/3, so a 90 pixel inset becomes 30 units.
  // The same factor serves both axes.
  const float factor = width / screenSize.x;
  const glm::vec2 min = area.Min();
  const glm::vec2 max = area.Max();
  rect->SetOffsetMin(min * factor);
  // Negated because the upper-right offset must be negative to move those edges inwards.
  rect->SetOffsetMax(-(screenSize - max) * factor);
}

}  // namespace Mirvel::UI
