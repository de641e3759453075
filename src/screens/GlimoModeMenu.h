// The capture view's mode menu: a row of mode labels that snaps so the
// selected label sits under the capture button (GlimoModeMenu), the finger
// drag of that row (GlimoMenuHorizontalDrag) and each label
// (GlimoCarouselItem). The selected index is the capture mode.
//
// GlimoModeMenu: ScrollTo(index) moves the row so that item `index` stands
// at the row's anchored x of item 0, minus that item's offset, and raises
// OnSelectionChanged with its node when the selection changed. While
// `takesInput` is off (during a recording) drags and label clicks do nothing.
//
// GlimoMenuHorizontalDrag: a press remembers the touch and the row's
// position and switches the capture button's hit box off; each frame while
// touching the row follows the finger, held within the first and last items
// plus `elasticity`; on release a movement of at most `minDragAmmount` is a
// tap that chooses the item nearest the touch, a longer drag the item
// nearest the capture button; an item farther than `maxHorizontalDistance`
// is never chosen. The limits are computed once, at the first touch.
//
// GlimoCarouselItem: a click scrolls the menu to its index; its label is
// white, fully opaque when selected and at alpha 0.25 otherwise, tweened
// over 0.3 s (out-cubic).
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/IEventSystemHandler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Graphic;
class Node;
class RectTransform;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

class GlimoModeMenu : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::RectTransform> menu;  // the row that moves
  std::vector<Engine::WeakPtr<Engine::RectTransform>> items;
  bool takesInput = true;
  Engine::Event<Engine::Node*> OnSelectionChanged;

  int SelectedIndex() const { return selected_; }
  Engine::Node* SelectedNode() const;
  void ScrollTo(int index);

 private:
  int selected_ = 0;
};

class GlimoMenuHorizontalDrag : public Engine::Component,
                                public Engine::IPointerDownHandler,
                                public Engine::IPointerUpHandler,
                                public Engine::IPointerExitHandler {
 public:
  static constexpr const char* kMissingHitBox = "Capture button doesn't have a hitbox";

  Engine::WeakPtr<GlimoModeMenu> modeMenu;
  Engine::WeakPtr<Engine::RectTransform> captureButton;
  float elasticity = 30.0f;
  int minDragAmmount = 10;

  void OnPointerDown(Engine::PointerEventData& eventData) override;
  void OnPointerUp(Engine::PointerEventData& eventData) override;
  void OnPointerExit(Engine::PointerEventData& eventData) override;

  // Drag steps with explicit positions (the pointer's, in the menu's space).
  void BeginDrag(glm::vec2 position);
  void DragTo(glm::vec2 position);
  void StopDragging();
  void CalculateDistances();
  // The active item nearest `x` and nearer than maxHorizontalDistance.
  std::optional<int> CheckForClosestElement(float x) const;

  bool Touching() const { return touching_; }
  float DragAmount() const { return dragAmount_; }
  float MinX() const { return minXValue_; }
  float MaxX() const { return maxXValue_; }

 protected:
  void Update() override;

 private:
  Engine::Node* HitBox();

  bool touching_ = false;
  glm::vec2 initialTouch_{0.0f}, currentTouch_{0.0f};
  float dragAmount_ = 0.0f;
  glm::vec2 menuInitial_{0.0f};
  float maxHorizontalDistance_ = 0.0f;
  float minXValue_ = 0.0f, maxXValue_ = 0.0f;
  bool distancesCalculated_ = false;
  bool hitBoxLooked_ = false;
  Engine::WeakPtr<Engine::Node> hitBox_;
};

class GlimoCarouselItem : public Engine::Component, public Engine::IPointerClickHandler {
 public:
  static constexpr float kDimmedAlpha = 0.25f;
  static constexpr double kFadeSeconds = 0.3;

  Engine::WeakPtr<GlimoModeMenu> magneticScrollRect;
  Engine::WeakPtr<Engine::Graphic> image;  // the label
  int index = 0;

  void OnPointerClick(Engine::PointerEventData& eventData) override;
  void OnSelect();
  void OnSelectionChange(Engine::Node* selected);

 protected:
  void Start() override;
};

}  // namespace Mirvel::Screens
