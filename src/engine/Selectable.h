// Selectable: the base of the UI controls a user works (Button, Toggle,
// Slider, Dropdown, InputField): whether it takes input, and the state the
// pointer leaves it in (highlighted while a pointer is over it, pressed while
// one is down on it, selected while the EventSystem has it selected).
//
// IsInteractable() is the control's own interactable flag and every enabled
// CanvasGroup above it (its own node included) being interactable; controls
// do nothing for pointers while it is false. A press on an interactable
// control selects it. Waking makes sure the world has an EventSystem.
//
// Owner: its node; keep Weak<...>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"

namespace Mirvel::Engine {

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  Selectable() = default;
  // A copy takes the interactable flag, not the pointer state.
  Selectable(const Selectable& other) : Component(other), interactable_(other.interactable_) {}

  bool Interactable() const { return interactable_; }
  void SetInteractable(bool interactable);
  bool IsInteractable() const;
  SelectionState CurrentSelectionState() const;
  bool IsPressed() const { return IsActiveAndEnabled() && isPointerInside_ && isPointerDown_; }
  bool IsHighlighted() const { return IsActiveAndEnabled() && isPointerInside_ && !isPointerDown_; }
  bool HasSelection() const { return hasSelection_; }

  // Makes this node the EventSystem's selected one.
  void Select();

  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnPointerEnter(PointerEventData& data) override;
  void OnPointerExit(PointerEventData& data) override;
  void OnSelect() override;
  void OnDeselect() override;

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  bool interactable_ = true;
  bool isPointerInside_ = false;
  bool isPointerDown_ = false;
  bool hasSelection_ = false;
};

}  // namespace Mirvel::Engine
