// SliderValueToText: a label inside a slider that shows the slider's value
// as a whole number (halves go to the even neighbour: 2.5 shows "2", 3.5
// shows "4"). It follows the slider each frame, but only once the value has
// moved by more than kMinChange since it last wrote, so a slider that jitters
// does not rewrite its label. `factor` scales the value before it is shown
// (100 shows a 0..1 slider in percent). Waking finds the slider above and
// remembers its value without writing; enabling finds its own text again.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Screens {

class SliderValueToText : public Engine::Component {
 public:
  static constexpr float kMinChange = 0.05f;

  float factor = 1.0f;

  void SetFloat(float value);
  void UpdateValue();
  Engine::Text* TextMesh() const { return textMesh_.Get(); }

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override { UpdateValue(); }

 private:
  Engine::WeakPtr<Engine::Text> textMesh_;
  Engine::WeakPtr<Engine::Slider> slider_;
  float lastSliderValue_ = 0.0f;
};

}  // namespace Mirvel::Screens
