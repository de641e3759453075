/*
 * Keeps a toggle's value and its group membership in step. Clicks and setters end in Set, where an
 * active group may refuse a switch-off or turn other members off before this toggle's own event.
 */
#include "engine/Toggle.h"

#include "engine/ToggleGroup.h"

namespace Mirvel::Engine {

void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = group_.Get()) old->UnregisterToggle(*this);
  group_ = group ? group->Weak<ToggleGroup>() : WeakPtr<ToggleGroup>();
  if (group && IsActiveAndEnabled()) {
    group->RegisterToggle(*this);
    if (isOn_) group->NotifyToggleOn(*this, true);
  }
}

void Toggle::OnEnable() {
  if (ToggleGroup* g = group_.Get()) {
    g->RegisterToggle(*this);
    if (isOn_) g->NotifyToggleOn(*this, true);
  }
}

void Toggle::OnDisable() {
  // Only the list entry goes; group_ stays set so OnEnable can rejoin.
  if (ToggleGroup* g = group_.Get()) g->UnregisterToggle(*this);
  Selectable::OnDisable();
}

void Toggle::Set(bool on, bool notify) {
  const bool was = isOn_;
  if (was == on) return;
  // Stored before asking the group, so AnyTogglesOn no longer counts this toggle. If none remains
  // on and that is not allowed, it returns to true, equal to was, and raises nothing.
  isOn_ = on;
  ToggleGroup* g = group_.Get();
  if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
    if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
      isOn_ = true;
      g->NotifyToggleOn(*this, notify);
    }
  }
  if (notify && isOn_ != was) OnValueChanged.Raise(isOn_);
}

void Toggle::Click() {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) { Click(); }

}  // namespace Mirvel::Engine
