/*
 * Places child rectangles from left to right in wrapping rows and derives the grid's height from
 * the last row. Awake registers a repeating pass that collects the items again if the children
 * changed, compares the settings with those last seen, and then lays out. isDirty links the steps:
 * CollectItems and CheckSettings set it, and LayOut does nothing without it.
 */
#include "ui/FlexibleGridLayoutGroup.h"

#include <cmath>
#include <string>

#include "engine/World.h"

namespace Mirvel::UI {

namespace {
// The search starts at the parent, so a canvas on the grid's own node is not taken.
Engine::Canvas* CanvasAbove(const Engine::Node& node) {
  Engine::Node* parent = node.Parent();
  return parent ? parent->GetComponentInParent<Engine::Canvas>(true) : nullptr;
}
}  // namespace

void FlexibleGridLayoutGroup::Awake() {
  if (auto* rect = GetNode().GetComponent<Engine::RectTransform>())
    _rectTransform = rect->Weak<Engine::RectTransform>();
  if (Engine::Canvas* canvas = CanvasAbove(GetNode())) _parentCanvas = canvas->Weak<Engine::Canvas>();
  CollectItems();
  // A scheduler pass rather than LateUpdate: the grid must come back by
  // itself after it deactivated its own node.
  Own(GetWorld().GetScheduler().Every(
      0.0,
      [this] {
        if (!Enabled()) return;
        if (ChildrenChanged()) CollectItems();
        CheckSettings();
        LayOut();
      },
      0.0, Anchor().Flag()));
}

void FlexibleGridLayoutGroup::CollectItems() {
  _rectsList.clear();
  knownChildren_.clear();
  for (Engine::Node* child : GetNode().Children()) {
    // Recorded before the name filter, because ChildrenChanged compares against all children; with
    // items alone, a template under the grid would look like a change in every pass.
    knownChildren_.push_back(child->Id());
    if (child->IsDestroying() || child->Name().find(kItemNameMark) == std::string::npos) continue;
    if (auto* rect = child->GetComponent<Engine::RectTransform>())
      _rectsList.push_back(rect->Weak<Engine::RectTransform>());
  }
  isDirty = true;
}

bool FlexibleGridLayoutGroup::ChildrenChanged() const {
  const Engine::Node& node = GetNode();
  // Equal counts keep the index loop in range, and comparing ids by position also notices a
  // reordering.
  if (node.ChildCount() != knownChildren_.size()) return true;
  for (std::size_t i = 0; i < knownChildren_.size(); ++i)
    if (node.Child(i)->Id() != knownChildren_[i]) return true;
  return false;
}

void FlexibleGridLayoutGroup::CheckSettings() {
  // The remembered spacing moves only with an accepted change, so small steps add up: from 0, a
  // step to 0.006 is ignored and the next to 0.012 triggers a layout.
  if (padding != _lastPadding || std::fabs(spacing - _lastSpacing) > kSpacingTolerance) {
    _lastPadding = padding;
    _lastSpacing = spacing;
    isDirty = true;
  }
}

void FlexibleGridLayoutGroup::LayOut() {
  if (!isDirty) return;
  // Cleared before the work, so a SetDirty made by a handler during the layout still counts in the
  // next pass.
  isDirty = false;
  Engine::Node& node = GetNode();
  bool anyActive = false;
  for (const auto& weak : _rectsList)
    if (const Engine::RectTransform* item = weak.Get()) anyActive = anyActive || item->GetNode().ActiveSelf();
  if (!anyActive) {
    node.SetActive(false);
    return;
  }
  node.SetActive(true);
  Engine::RectTransform* own = _rectTransform.Get();
  if (!own) return;

  struct Placement {
    Engine::WeakPtr<Engine::RectTransform> item;
    glm::vec2 size;
    glm::vec2 position;
  };
  std::vector<Placement> placements;
  const float width = own->Rect().width;
  float x = static_cast<float>(padding.left);
  float y = static_cast<float>(padding.top);
  for (const auto& weak : _rectsList) {
    Engine::RectTransform* item = weak.Get();
    if (!item) continue;
    // Keep the item's size while its anchors move to the corner.
    const Engine::Rect itemRect = item->Rect();
    const glm::vec2 size(itemRect.width, itemRect.height);
    // With width 300, padding 10 on all sides, spacing 5 and items of 100 by 40, two items start
    // at x 10 and 115. The third would reach 320, past 290, so it goes to x 10 and y 10 + 40 + 5 =
    // 55.
    if (x + size.x > width - static_cast<float>(padding.right)) {
      x = static_cast<float>(padding.left);
      y += size.y + spacing;
    }
    placements.push_back({weak, size, glm::vec2(x, -y)});
    x += size.x + spacing;
  }
  const float firstHeight = placements.empty() ? 0.0f : placements.front().size.y;
  // The height first: a child's anchored position is read against the
  // parent's rectangle as it is when the position is set (size handlers
  // may remove items meanwhile, hence the weak handles).
  own->SetSizeDelta({own->SizeDelta().x, y + firstHeight + static_cast<float>(padding.bottom)});
  const glm::vec2 corner(0.0f, 1.0f);
  for (const Placement& p : placements)
    if (Engine::RectTransform* item = p.item.Get()) item->SetGeometry(corner, corner, corner, p.size, p.position);

  // Looked up again while there is none, since the grid may have come under a canvas after Awake.
  if (!_parentCanvas.Get())
    if (Engine::Canvas* canvas = CanvasAbove(node)) _parentCanvas = canvas->Weak<Engine::Canvas>();
  if (Engine::Canvas* canvas = _parentCanvas.Get()) {
    canvas->SetEnabled(false);
    canvas->SetEnabled(true);
  }
}

}  // namespace Mirvel::UI
