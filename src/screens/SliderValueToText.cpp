/*
 * Each frame the slider's value is compared with the last one used, and a large enough change goes
 * through SetFloat, which scales, rounds and writes it.
 */
#include "screens/SliderValueToText.h"

#include <cmath>
#include <string>

#include "engine/Node.h"

namespace Mirvel::Screens {

void SliderValueToText::Awake() {
  if (auto* text = GetNode().GetComponent<Engine::Text>()) textMesh_ = text->Weak<Engine::Text>();
  if (auto* slider = GetNode().GetComponentInParent<Engine::Slider>(true)) {
    slider_ = slider->Weak<Engine::Slider>();
    lastSliderValue_ = slider->Value();
  }
}

void SliderValueToText::OnEnable() {
  if (auto* text = GetNode().GetComponent<Engine::Text>()) textMesh_ = text->Weak<Engine::Text>();
}

void SliderValueToText::SetFloat(float value) {
  if (!textMesh_.Get())
    if (auto* own = GetNode().GetComponent<Engine::Text>()) textMesh_ = own->Weak<Engine::Text>();
  Engine::Text* text = textMesh_.Get();
  // lrint has no usable result for NaN or infinity, so such a value leaves the label as it was.
  if (!text || !std::isfinite(value)) return;
  // The default rounding mode sends halves to the even neighbour.
  text->SetText(std::to_string(std::lrint(static_cast<double>(value) * factor)));
}

void SliderValueToText::UpdateValue() {
  const Engine::Slider* slider = slider_.Get();
  // Measured from the last value used, before scaling: 0.50, 0.53, 0.56 writes only at 0.56.
  if (!slider || std::fabs(slider->Value() - lastSliderValue_) <= kMinChange) return;
  lastSliderValue_ = slider->Value();
  SetFloat(lastSliderValue_);
}

}  // namespace Mirvel::Screens
