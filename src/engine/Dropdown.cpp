/*
 * Keeps the options, the chosen index and the open list in step with the caption. Value changes go
 * through Set, which clamps, refreshes the caption and then raises the event if asked. Show and
 * Hide switch the template node along with the expanded flag.
 */
#include "engine/Dropdown.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Text.h"

namespace Mirvel::Engine {

int Dropdown::Clamp(int value) const {
  if (options_.empty()) return 0;
  return std::clamp(value, 0, static_cast<int>(options_.size()) - 1);
}

void Dropdown::Set(int value, bool notify) {
  const int next = Clamp(value);
  // Compared after clamping: with three options and value 2, asking for 9 gives 2 again and raises
  // nothing.
  const bool changed = next != value_;
  value_ = next;
  RefreshShownValue();
  if (changed && notify) OnValueChanged.Raise(value_);
}

void Dropdown::RefreshShownValue() {
  Text* caption = captionText.Get();
  if (!caption) return;
  caption->SetText(options_.empty() ? std::string() : options_[static_cast<std::size_t>(value_)].text);
}

void Dropdown::SetOptions(std::vector<DropdownOption> options) {
  options_ = std::move(options);
  // Going from five options with value 4 to two options gives value 1.
  value_ = Clamp(value_);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) options_.push_back(DropdownOption{t, nullptr});
  // Appending leaves the current index valid, so no clamping is needed.
  RefreshShownValue();
}

void Dropdown::AddOptions(std::vector<DropdownOption> options) {
  for (auto& o : options) options_.push_back(std::move(o));
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::Show() {
  if (!IsActiveAndEnabled() || !IsInteractable() || expanded_) return;
  expanded_ = true;
  if (Node* list = templateNode.Get()) list->SetActive(true);
}

void Dropdown::Hide() {
  if (!expanded_) return;
  expanded_ = false;
  if (Node* list = templateNode.Get()) list->SetActive(false);
}

void Dropdown::SelectOption(int index) {
  if (!expanded_ || index < 0 || index >= static_cast<int>(options_.size())) return;
  // Closed before the value is set, so listeners find the list already closed.
  Hide();
  SetValue(index);
}

void Dropdown::OnPointerClick(PointerEventData&) { Show(); }

void Dropdown::OnDeselect() {
  Selectable::OnDeselect();
  Hide();
}

void Dropdown::Start() {
  // Show may have run before Start, and a list it opened must stay open.
  if (Node* list = templateNode.Get(); list && !expanded_) list->SetActive(false);
  RefreshShownValue();
}

void Dropdown::OnDisable() {
  Hide();
  Selectable::OnDisable();
}

}  // namespace Mirvel::Engine
