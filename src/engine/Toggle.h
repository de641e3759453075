// Toggle: an on/off control. A click (or Toggle::Click from code) flips it
// while it is interactable; SetIsOn sets it from code and raises
// OnValueChanged(isOn) when the value changed; SetIsOnWithoutNotify does not.
//
// In a ToggleGroup (SetGroup) turning one on turns the others off, and while
// the group does not allow switching off, the one toggle that is on cannot
// be turned off (the call leaves it on and raises nothing). A toggle belongs
// to its group only while it is active and enabled.
//
// A component of its node. Keep Weak<Toggle>() beyond the current call; a
// copy keeps the value and the group, not the listeners.
// Thread rules: main thread only.
#pragma once

#include "engine/Selectable.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Engine {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  Toggle() = default;
  Toggle(const Toggle& other) : Selectable(other), isOn_(other.isOn_), group_(other.group_) {}

  bool IsOn() const { return isOn_; }
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }

  ToggleGroup* Group() const { return group_.Get(); }
  // Leaves the old group and joins the new one (nullptr: none). A toggle that
  // is on turns the others in the new group off.
  void SetGroup(ToggleGroup* group);

  // Flips the value as a tap would (only while active and interactable).
  void Click();
  void OnPointerClick(PointerEventData& data) override;

  WidgetEvent<bool> OnValueChanged;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);

  bool isOn_ = false;
  WeakPtr<ToggleGroup> group_;
};

}  // namespace Mirvel::Engine
