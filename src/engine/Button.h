// Button: a pressable UI control. Only its interactable flag lives here so
// far; the pointer event system that presses it builds on this.
//
// A component of its node; dies with it.
//
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"

namespace Mirvel::Engine {

class Button : public Component {
 public:
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }

 private:
  bool interactable_ = true;
};

}  // namespace Mirvel::Engine
