// CameraAdjustmentComponent: one control of the camera-image panel, bound to
// one shader property: a slider, a dropdown, a colour slider (a slider whose
// position picks a colour from a gradient) or a toggle, found below its
// widget node. Moving a slider sets the shader on every change and records
// one undo step when the finger lifts; a dropdown or toggle records at each
// change. A control starts from the controller's last value of its property
// and shows every value the controller sets from outside (undo, presets,
// fades) without raising its own change handling.
//
// ColorSlider: the slider and the gradient it picks from.
// Thread rules: main thread only.
#pragma once

#include <string>

#include "data/CameraAdjustment.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Gradient.h"
#include "engine/IEventSystemHandler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Dropdown;
class Node;
class Slider;
class Text;
class Toggle;
}  // namespace Mirvel::Engine

namespace Mirvel::Editor {

class CameraAdjustmentController;

class ColorSlider final : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Slider> slider;
  Engine::Gradient gradient;
};

// Tells when the finger lifts off the node (a slider has no release event).
class PointerReleaseRelay final : public Engine::Component, public Engine::IPointerUpHandler {
 public:
  Engine::Event<> OnReleased;
  void OnPointerUp(Engine::PointerEventData& data) override;
};

class CameraAdjustmentComponent final : public Engine::Component {
 public:
  // ---- set by the panel's builder ----
  std::string shaderProperty;
  Data::ComponentType componentType = Data::ComponentType::Slider;
  Engine::WeakPtr<Engine::Node> widget;
  Engine::WeakPtr<Engine::Text> valueTextElement;  // optional, sliders only
  Engine::WeakPtr<CameraAdjustmentController> controller;

  Data::CameraAdjustmentProperty property;

  // Shows the record on the widget and adopts it, raising nothing.
  void SetValueWithoutNotify(const Data::CameraAdjustmentProperty& record);
  // The value text of a slider: the nearest whole number, halves to even.
  static std::string ValueText(float value);

  Engine::Slider* SliderWidget() const { return slider_.Get(); }
  Engine::Dropdown* DropdownWidget() const { return dropdown_.Get(); }
  ColorSlider* ColorSliderWidget() const { return colorSlider_.Get(); }
  Engine::Toggle* ToggleWidget() const { return toggle_.Get(); }

 protected:
  void Start() override;

 private:
  // Finds the widget below the widget node (inactive ones included), once.
  void Bind();
  void Changed(bool record);

  bool bound_ = false;
  Engine::WeakPtr<Engine::Slider> slider_;
  Engine::WeakPtr<Engine::Dropdown> dropdown_;
  Engine::WeakPtr<ColorSlider> colorSlider_;
  Engine::WeakPtr<Engine::Toggle> toggle_;
};

}  // namespace Mirvel::Editor
