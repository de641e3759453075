/*
 * Funnels value changes through Set, which clamps, stores, stretches the fill and then notifies. A
 * press or drag becomes a fraction of the slider's rectangle and then a value, so user input meets
 * the same clamping and rounding as code. The direction is reduced to an axis and a reversed flag,
 * used alike for reading the pointer and stretching the fill.
 */
#include "engine/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/RectTransformUtility.h"

namespace Mirvel::Engine {

float Slider::ClampValue(float v) const {
  v = std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  if (wholeNumbers_) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  if (std::isnan(v)) return;
  const float next = ClampValue(v);
  if (next == value_) return;
  value_ = next;
  UpdateFill();
  if (notify) OnValueChanged.Raise(value_);
}

void Slider::SetMinValue(float v) {
  if (std::isnan(v) || v == minValue_) return;
  minValue_ = v;
  Set(value_, true);
  UpdateFill();
}

void Slider::SetMaxValue(float v) {
  if (std::isnan(v) || v == maxValue_) return;
  maxValue_ = v;
  Set(value_, true);
  // Set returns early when the value still fits, yet the fill depends on the range too: 5 fills
  // half of 0..10 but a quarter of 0..20.
  UpdateFill();
}

void Slider::SetWholeNumbers(bool whole) {
  if (whole == wholeNumbers_) return;
  wholeNumbers_ = whole;
  Set(value_, true);
}

float Slider::NormalizedValue() const {
  const float span = maxValue_ - minValue_;
  // A nearly empty range counts as empty, which keeps the division away from zero; the tolerance
  // grows with maxValue_.
  if (std::abs(span) <= 1e-6f * std::max(1.0f, std::abs(maxValue_))) return 0.0f;
  return std::clamp((value_ - minValue_) / span, 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) {
  if (std::isnan(n)) return;
  n = std::clamp(n, 0.0f, 1.0f);
  SetValue(minValue_ + (maxValue_ - minValue_) * n);
}

int Slider::Axis() const {
  return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
}

bool Slider::Reversed() const {
  return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

void Slider::UpdateFill() {
  RectTransform* fill = fillRect.Get();
  if (!fill) return;
  glm::vec2 lo(0.0f);
  glm::vec2 hi(1.0f);
  const float n = NormalizedValue();
  // The fill grows from the direction's start: at 0.25, LeftToRight covers anchors 0..0.25 and
  // RightToLeft 0.75..1.
  if (Reversed())
    lo[Axis()] = 1.0f - n;
  else
    hi[Axis()] = n;
  fill->SetAnchorMin(lo);
  fill->SetAnchorMax(hi);
}

void Slider::UpdateDrag(const PointerEventData& data) {
  auto* rect = GetNode().GetComponent<RectTransform>();
  if (!rect) return;
  glm::vec2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, data.position, local)) return;
  const Engine::Rect r = rect->Rect();
  const int axis = Axis();
  const float size = r.Size()[axis];
  if (size == 0) return;
  // In a rectangle from -50 to 50, a pointer at 25 gives 0.75, or 0.25 when reversed.
  float t = std::clamp((local[axis] - r.Min()[axis]) / size, 0.0f, 1.0f);
  if (Reversed()) t = 1.0f - t;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& data) {
  Selectable::OnPointerDown(data);
  if (IsInteractable()) UpdateDrag(data);
}

void Slider::OnDrag(PointerEventData& data) {
  if (IsInteractable()) UpdateDrag(data);
}

void Slider::OnInitializePotentialDrag(PointerEventData& data) { data.useDragThreshold = false; }

}  // namespace Mirvel::Engine
