// CanvasGroup: fades and switches a whole part of the UI at once: an alpha
// for everything under its node, whether that UI takes input (interactable) and
// whether it catches pointer input at all (blocksRaycasts).
//
// Alpha is kept in 0..1 (values outside are clamped). The group is a
// component of its node and dies with it; fades and other long-lived users
// keep Weak<CanvasGroup>().
//
// Thread rules: main thread only.
#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace Mirvel::Engine {

class CanvasGroup : public Component {
 public:
  CanvasGroup();
  CanvasGroup(const CanvasGroup& other);
  ~CanvasGroup() override;

  // Moves on whenever a CanvasGroup is made or deleted (in any world), so a
  // remembered set of groups above a node knows when to look again.
  static std::uint64_t Changes();

  float Alpha() const { return alpha_; }
  void SetAlpha(float alpha);
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }
  bool BlocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool blocks) { blocksRaycasts_ = blocks; }

 private:
  float alpha_ = 1.0f;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
};

}  // namespace Mirvel::Engine
