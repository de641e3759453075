/*
 * Moves a row of labels and turns drags and clicks into one selected index. Both ways end in
 * GlimoModeMenu::ScrollTo, which places the row and raises OnSelectionChanged; each label listens
 * to that and fades itself. A drag runs from BeginDrag through DragTo on each frame to
 * StopDragging, which looks for the nearest item. The row is moved in anchored coordinates, while
 * items are compared by their node positions.
 */
#include "screens/GlimoModeMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Graphic.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/RectTransform.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/InputHelpers.h"

namespace Mirvel::Screens {

namespace {

// The items taken into account: present and active.
std::vector<Engine::RectTransform*> ActiveItems(const GlimoModeMenu& menu) {
  // Used for the drag limits only. Inactive items are left out, so a place in this list is not a
  // menu index.
  std::vector<Engine::RectTransform*> out;
  for (const auto& weak : menu.items)
    if (Engine::RectTransform* r = weak.Get(); r && r->GetNode().ActiveInHierarchy()) out.push_back(r);
  return out;
}

}  // namespace

Engine::Node* GlimoModeMenu::SelectedNode() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(items.size())) return nullptr;
  Engine::RectTransform* r = items[static_cast<std::size_t>(selected_)].Get();
  return r ? &r->GetNode() : nullptr;
}

void GlimoModeMenu::ScrollTo(int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  Engine::RectTransform* row = menu.Get();
  Engine::RectTransform* first = items.front().Get();
  Engine::RectTransform* target = items[static_cast<std::size_t>(index)].Get();
  if (row && first && target) {
    // Item `index` stands where item 0 stands with the row at rest.
    glm::vec2 at = row->AnchoredPosition();
    // With item 0 at x = 40 and the target at 240, the row goes to -200, which puts the target
    // where item 0 was. This counts from a row at rest at x = 0.
    at.x = -(target->AnchoredPosition().x - first->AnchoredPosition().x);
    row->SetAnchoredPosition(at);
  }
  // The row has already been moved, so a drag that ends on the selected item snaps back without
  // raising the event.
  if (index == selected_) return;
  // Stored before the event, since SelectedNode reads it.
  selected_ = index;
  OnSelectionChanged.Raise(SelectedNode());
}

void GlimoMenuHorizontalDrag::OnPointerDown(Engine::PointerEventData& eventData) { BeginDrag(eventData.position); }
void GlimoMenuHorizontalDrag::OnPointerUp(Engine::PointerEventData&) { StopDragging(); }
void GlimoMenuHorizontalDrag::OnPointerExit(Engine::PointerEventData&) {
  // A finger that slides off the menu ends the drag just as a release does.
  if (touching_) StopDragging();
}

Engine::Node* GlimoMenuHorizontalDrag::HitBox() {
  // The search runs once even if it fails, so the error is logged once rather than at each press.
  if (!hitBoxLooked_) {
    hitBoxLooked_ = true;
    Engine::RectTransform* button = captureButton.Get();
    Engine::Node* found = nullptr;
    if (button)
      for (Engine::Node* child : button->GetNode().Children())
        if (child->Name() == "HitBox") found = child;
    if (found)
      hitBox_ = found->Weak();
    else
      GetWorld().GetLog().Write(Engine::LogLevel::Error, kMissingHitBox);
  }
  return hitBox_.Get();
}

void GlimoMenuHorizontalDrag::BeginDrag(glm::vec2 position) {
  GlimoModeMenu* m = modeMenu.Get();
  if (!m || !m->takesInput) return;
  CalculateDistances();
  // StopDragging switches it on again.
  if (Engine::Node* box = HitBox()) box->SetActive(false);
  touching_ = true;
  initialTouch_ = currentTouch_ = position;
  // Reset so that a press released before any movement counts as a tap.
  dragAmount_ = 0.0f;
  if (Engine::RectTransform* row = m->menu.Get()) menuInitial_ = row->AnchoredPosition();
}

void GlimoMenuHorizontalDrag::CalculateDistances() {
  if (distancesCalculated_) return;
  GlimoModeMenu* m = modeMenu.Get();
  Engine::RectTransform* row = m ? m->menu.Get() : nullptr;
  const std::vector<Engine::RectTransform*> active = m ? ActiveItems(*m) : std::vector<Engine::RectTransform*>{};
  if (!row || active.empty()) return;
  // Set only once a row and an active item were found, so a press that came too early leaves the
  // work to the next one.
  distancesCalculated_ = true;
  const float ref = active.front()->AnchoredPosition().x;
  float largest = 0.0f;
  // Example with items at 0, 100 and 250, the row at 0 and elasticity 30: largest is 250, so the
  // row may move from -280 to 30, and an item must be nearer than 250 to be chosen.
  for (Engine::RectTransform* item : active) largest = std::max(largest, std::fabs(item->AnchoredPosition().x - ref));
  maxHorizontalDistance_ = std::fabs(active.back()->AnchoredPosition().x - ref);
  const float x = row->AnchoredPosition().x;
  minXValue_ = x - largest - elasticity;
  maxXValue_ = x + elasticity;
}

void GlimoMenuHorizontalDrag::DragTo(glm::vec2 position) {
  GlimoModeMenu* m = modeMenu.Get();
  Engine::RectTransform* row = m ? m->menu.Get() : nullptr;
  if (!touching_ || !row) return;
  currentTouch_ = position;
  dragAmount_ = currentTouch_.x - initialTouch_.x;
  glm::vec2 at = row->AnchoredPosition();
  // Measured from where the row stood at the press, so clamping on one frame does not add up over
  // the next. From -100, a drag of 160 would give 60 and is held at a limit of 30; dragAmount_
  // stays 160.
  at.x = std::clamp(menuInitial_.x + dragAmount_, minXValue_, maxXValue_);
  row->SetAnchoredPosition(at);
}

void GlimoMenuHorizontalDrag::Update() {
  if (touching_) DragTo(Helpers::InputHelpers::GetMouseOrTouchPosition());
}

void GlimoMenuHorizontalDrag::StopDragging() {
  if (!touching_) return;
  // Cleared first, so that an exit following the release finds nothing to stop.
  touching_ = false;
  if (Engine::Node* box = HitBox()) box->SetActive(true);
  float x = currentTouch_.x;
  // With the default of 10, a movement of exactly 10 is still a tap and 11 is a drag, in either
  // direction.
  if (std::fabs(dragAmount_) > static_cast<float>(minDragAmmount)) {
    Engine::RectTransform* button = captureButton.Get();
    if (!button) return;
    x = button->GetNode().Position().x;
  }
  GlimoModeMenu* m = modeMenu.Get();
  const std::optional<int> chosen = CheckForClosestElement(x);
  // When no item is near enough, the row stays where it was let go.
  if (m && chosen) m->ScrollTo(*chosen);
}

std::optional<int> GlimoMenuHorizontalDrag::CheckForClosestElement(float x) const {
  GlimoModeMenu* m = modeMenu.Get();
  if (!m) return std::nullopt;
  std::optional<int> best;
  float bestDistance = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    Engine::RectTransform* item = m->items[i].Get();
    if (!item || !item->GetNode().ActiveInHierarchy()) continue;
    const float d = std::fabs(item->GetNode().Position().x - x);
    // The strict comparison gives a tie to the earlier item. The index counts inactive items too,
    // so it fits ScrollTo directly.
    if (d < bestDistance && d < maxHorizontalDistance_) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void GlimoCarouselItem::Start() {
  GlimoModeMenu* m = magneticScrollRect.Get();
  if (!m) return;
  Listen(m->OnSelectionChanged, [this](Engine::Node* selected) { OnSelectionChange(selected); });
  // The first dimming is set at once, without a tween; the selected label keeps its colour.
  if (m->SelectedNode() != &GetNode())
    if (Engine::Graphic* label = image.Get()) label->SetColor({1.0f, 1.0f, 1.0f, kDimmedAlpha});
}

void GlimoCarouselItem::OnPointerClick(Engine::PointerEventData&) { OnSelect(); }

void GlimoCarouselItem::OnSelect() {
  GlimoModeMenu* m = magneticScrollRect.Get();
  if (m && m->takesInput) m->ScrollTo(index);
}

void GlimoCarouselItem::OnSelectionChange(Engine::Node* selected) {
  Engine::Graphic* label = image.Get();
  if (!label) return;
  const glm::vec4 from = label->Color();
  float to = 1.0f;
  if (selected != &GetNode()) {
    // Labels already dimmed are left alone, so only the one losing the selection fades. The 0.01
    // allows for rounding in the stored alpha.
    if (from.a <= kDimmedAlpha + 0.01f) return;
    to = kDimmedAlpha;
  }
  auto weak = image;
  GetWorld()
      .Tweens()
      .Color(from, {1.0f, 1.0f, 1.0f, to}, kFadeSeconds,
             [weak](glm::vec4 c) {
               if (Engine::Graphic* g = weak.Get()) g->SetColor(c);
             })
      .SetEase(Engine::Ease::OutCubic)
      .SetTarget(Anchor().Flag());
}

}  // namespace Mirvel::Screens
