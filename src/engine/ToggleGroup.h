// ToggleGroup: keeps at most one of its toggles on. With allowSwitchOff
// false it also keeps one on: when it starts with none on, its first toggle
// is turned on, and the toggle that is on cannot be turned off by itself.
//
// Toggles join through Toggle::SetGroup and count while they are active and
// enabled. The group keeps weak handles; destroyed toggles drop out.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Toggle;

class ToggleGroup : public Component {
 public:
  ToggleGroup() = default;
  // A copy keeps the setting; its toggles join it themselves.
  ToggleGroup(const ToggleGroup& other) : Component(other), allowSwitchOff(other.allowSwitchOff) {}

  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  Toggle* FirstActiveToggle() const;
  const std::vector<WeakPtr<Toggle>>& Toggles() const { return toggles_; }
  // Turns every toggle off, even where switching off is not allowed.
  void SetAllTogglesOff(bool notify = true);

  // Called by Toggle.
  void RegisterToggle(Toggle& toggle);
  void UnregisterToggle(Toggle& toggle);
  void NotifyToggleOn(Toggle& toggle, bool notify);

 protected:
  void Start() override;

 private:
  void Prune();

  std::vector<WeakPtr<Toggle>> toggles_;
};

}  // namespace Mirvel::Engine
