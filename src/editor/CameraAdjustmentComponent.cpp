/*
 * Ties one widget to one shader property and passes values both ways. Bind finds the widget and
 * subscribes to it; from then on Changed copies the widget's state into property and hands it to
 * the controller. Values set from outside arrive through SetValueWithoutNotify, which moves the
 * widget without going back through Changed. The controller's SetProperty makes a value visible
 * and its SaveUndoAction records it; a slider keeps the two apart, the first during the drag and
 * the second on release.
 */
#include "editor/CameraAdjustmentComponent.h"

#include <cmath>

#include "editor/CameraAdjustmentController.h"
#include "engine/Dropdown.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"

namespace Mirvel::Editor {

using Data::ComponentType;

void PointerReleaseRelay::OnPointerUp(Engine::PointerEventData&) { OnReleased.Raise(); }

std::string CameraAdjustmentComponent::ValueText(float value) {
  // The default rounding mode takes halves to the even neighbour.
  return std::to_string(static_cast<long long>(std::nearbyint(value)));
}

// The flag is set before the widget node is looked up, so widget and componentType must be filled
// in before the first call. A first call without a node leaves the control unbound for good.
void CameraAdjustmentComponent::Bind() {
  if (bound_) return;
  bound_ = true;
  Engine::Node* root = widget.Get();
  if (!root) return;
  switch (componentType) {
    case ComponentType::Slider:
      if (auto* s = root->GetComponentInChildren<Engine::Slider>(true)) {
        slider_ = s->Weak<Engine::Slider>();
        Listen(s->OnValueChanged, [this](float) { Changed(false); });
      }
      break;
    case ComponentType::ColorSlider:
      if (auto* c = root->GetComponentInChildren<ColorSlider>(true)) {
        colorSlider_ = c->Weak<ColorSlider>();
        if (Engine::Slider* s = c->slider.Get()) Listen(s->OnValueChanged, [this](float) { Changed(false); });
      }
      break;
    case ComponentType::Dropdown:
      if (auto* d = root->GetComponentInChildren<Engine::Dropdown>(true)) {
        dropdown_ = d->Weak<Engine::Dropdown>();
        Listen(d->OnValueChanged, [this](int) { Changed(true); });
      }
      break;
    case ComponentType::Toggle:
      if (auto* t = root->GetComponentInChildren<Engine::Toggle>(true)) {
        toggle_ = t->Weak<Engine::Toggle>();
        Listen(t->OnValueChanged, [this](bool) { Changed(true); });
      }
      break;
  }
  // A slider's value is recorded once, when the finger lets go of it.
  Engine::Slider* dragged = slider_.Get();
  // A dropdown or toggle leaves this null and gets no relay, since Changed(true) records those at
  // once.
  if (!dragged && colorSlider_.Get()) dragged = colorSlider_.Get()->slider.Get();
  if (dragged) {
    auto* relay = dragged->GetNode().GetComponent<PointerReleaseRelay>();
    if (!relay) relay = dragged->GetNode().AddComponent<PointerReleaseRelay>();
    // The controller's last value is still the one from before the drag, as Changed(false) records
    // nothing: a drag from 50 over 60 to 70 gives one step, 50 to 70.
    Listen(relay->OnReleased, [this] {
      if (CameraAdjustmentController* c = controller.Get()) c->SaveUndoAction(property);
    });
  }
}

void CameraAdjustmentComponent::Start() {
  CameraAdjustmentController* c = controller.Get();
  const Data::CameraAdjustmentProperty* last = c ? c->LastValue(shaderProperty) : nullptr;
  if (last) {
    SetValueWithoutNotify(*last);
    // The shader already holds the last value; setting it again would end a
    // fade that is still running.
    return;
  }
  property = Data::CameraAdjustmentProperty();
  property.shaderProperty = shaderProperty;
  property.componentType = static_cast<std::int32_t>(componentType);
  Bind();
}

void CameraAdjustmentComponent::Changed(bool record) {
  switch (componentType) {
    case ComponentType::Slider:
      if (Engine::Slider* s = slider_.Get()) {
        property.value1 = s->Value();
        if (Engine::Text* t = valueTextElement.Get()) t->SetText(ValueText(property.value1));
      }
      break;
    case ComponentType::ColorSlider:
      if (ColorSlider* c = colorSlider_.Get(); c && c->slider.Get()) {
        const float at = c->slider.Get()->NormalizedValue();
        const glm::vec4 colour = c->gradient.Evaluate(at);
        property.value1 = colour.r;
        property.value2 = colour.g;
        property.value3 = colour.b;
        // The position is kept beside the colour because it cannot be worked back from the
        // gradient; SetValueWithoutNotify needs it to place the slider.
        property.value4 = at;
      }
      break;
    case ComponentType::Dropdown:
      if (Engine::Dropdown* d = dropdown_.Get()) property.value1 = static_cast<float>(d->Value());
      break;
    case ComponentType::Toggle:
      if (Engine::Toggle* t = toggle_.Get()) property.value1 = t->IsOn() ? 1.0f : 0.0f;
      break;
  }
  CameraAdjustmentController* c = controller.Get();
  if (!c) return;
  c->SetProperty(property, false);
  if (record) c->SaveUndoAction(property);
}

void CameraAdjustmentComponent::SetValueWithoutNotify(const Data::CameraAdjustmentProperty& record) {
  // The controller may reach a control whose Start has not run yet, so the widget is bound here
  // too.
  Bind();
  property = record.Clone();
  // The count belongs to a preset's step; kept here, it would leak into the next step this control
  // records.
  property.numberOfPropertiesInPreset = 0;
  switch (componentType) {
    case ComponentType::Slider:
      if (Engine::Slider* s = slider_.Get()) s->SetValueWithoutNotify(record.value1);
      if (Engine::Text* t = valueTextElement.Get()) t->SetText(ValueText(record.value1));
      break;
    case ComponentType::ColorSlider:
      if (ColorSlider* c = colorSlider_.Get(); c && c->slider.Get()) {
        Engine::Slider* s = c->slider.Get();
        // Turns the stored 0 to 1 position back into the slider's own range: 0.25 on a range of 20
        // to 60 gives 20 + 0.25 * 40 = 30.
        s->SetValueWithoutNotify(s->MinValue() + record.value4 * (s->MaxValue() - s->MinValue()));
      }
      break;
    case ComponentType::Dropdown:
      if (Engine::Dropdown* d = dropdown_.Get()) d->SetValueWithoutNotify(static_cast<int>(record.value1));
      break;
    case ComponentType::Toggle:
      if (Engine::Toggle* t = toggle_.Get()) t->SetIsOnWithoutNotify(record.value1 > 0.5f);
      break;
  }
}

}  // namespace Mirvel::Editor
