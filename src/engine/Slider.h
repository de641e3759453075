// Slider: a value between minValue and maxValue that the user drags.
//
// The value is always clamped to the range (either order of min and max
// works) and, with wholeNumbers, rounded to the nearest whole number (halves
// away from zero); not-a-number is refused. Changing the range or
// wholeNumbers re-clamps the value. OnValueChanged(value) runs when the value
// changes, except through SetValueWithoutNotify. normalizedValue is the
// value's place in the range, 0..1 (0 when the range is empty).
//
// A press or drag on the slider, while it is interactable, sets the value
// from where the pointer is across the slider's own rectangle along its
// direction (its drag starts at once, without the drag threshold). A fill
// rectangle, when set, is stretched by its anchors to the value.
//
// A component of its node; a copy keeps the settings and the value, not the
// listeners. Thread rules: main thread only.
#pragma once

#include "engine/RectTransform.h"
#include "engine/Selectable.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  float MinValue() const { return minValue_; }
  float MaxValue() const { return maxValue_; }
  bool WholeNumbers() const { return wholeNumbers_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool whole);

  float Value() const { return value_; }
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float NormalizedValue() const;
  void SetNormalizedValue(float n);

  SliderDirection direction = SliderDirection::LeftToRight;
  WeakPtr<RectTransform> fillRect;

  WidgetEvent<float> OnValueChanged;

  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnInitializePotentialDrag(PointerEventData& data) override;

 private:
  float ClampValue(float v) const;
  void Set(float v, bool notify);
  void UpdateFill();
  void UpdateDrag(const PointerEventData& data);
  int Axis() const;
  bool Reversed() const;

  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  bool wholeNumbers_ = false;
  float value_ = 0.0f;
};

}  // namespace Mirvel::Engine
