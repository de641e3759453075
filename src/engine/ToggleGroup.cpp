/*
 * Holds the list of member toggles and enforces the one-on rule over it. Toggles add and remove
 * themselves and report through NotifyToggleOn, which writes the other members' values directly.
 * Queries skip expired handles; registering, unregistering and Start erase them.
 */
#include "engine/ToggleGroup.h"

#include <algorithm>

#include "engine/Toggle.h"

namespace Mirvel::Engine {

void ToggleGroup::Prune() {
  std::erase_if(toggles_, [](const WeakPtr<Toggle>& t) { return !t; });
}

void ToggleGroup::RegisterToggle(Toggle& toggle) {
  Prune();
  // Enabling and SetGroup can both register the same toggle, so a repeat must not add a second
  // entry.
  for (auto& t : toggles_)
    if (t.Get() == &toggle) return;
  toggles_.push_back(toggle.Weak<Toggle>());
}

void ToggleGroup::UnregisterToggle(Toggle& toggle) {
  std::erase_if(toggles_, [&](const WeakPtr<Toggle>& t) { return !t || t.Get() == &toggle; });
}

bool ToggleGroup::AnyTogglesOn() const { return FirstActiveToggle() != nullptr; }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& t : toggles_)
    if (Toggle* toggle = t.Get(); toggle && toggle->IsOn()) out.push_back(toggle);
  return out;
}

Toggle* ToggleGroup::FirstActiveToggle() const {
  // "Active" here means on; the earliest registered wins.
  for (auto& t : toggles_)
    if (Toggle* toggle = t.Get(); toggle && toggle->IsOn()) return toggle;
  return nullptr;
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
  // Turning the others off raises their events, which may change the list.
  const auto members = toggles_;
  for (auto& t : members) {
    Toggle* other = t.Get();
    if (!other || other == &toggle || !other->IsOn()) continue;
    // Off directly: the group rule would otherwise keep it on.
    other->isOn_ = false;
    if (notify) other->OnValueChanged.Raise(false);
  }
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  const auto members = toggles_;
  for (auto& t : members) {
    Toggle* toggle = t.Get();
    if (!toggle || !toggle->IsOn()) continue;
    // Bypasses Toggle::Set, which would turn the last one back on when allowSwitchOff is false.
    toggle->isOn_ = false;
    if (notify) toggle->OnValueChanged.Raise(false);
  }
}

void ToggleGroup::Start() {
  // Expired handles go first, so a non-empty list has a live toggle at the front.
  Prune();
  if (allowSwitchOff || AnyTogglesOn() || toggles_.empty()) return;
  // Goes through Toggle::Set, so OnValueChanged is raised.
  if (Toggle* first = toggles_.front().Get()) first->SetIsOn(true);
}

}  // namespace Mirvel::Engine
