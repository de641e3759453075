/*
 * Adds up the children's sizes per axis, then divides the actual room by those sums. CalcAlongAxis
 * stores the totals and SetChildrenAlongAxis reads them back along the main axis, so the input for
 * an axis must be computed before its layout is set. Both take a child's values from ChildSizes,
 * which keeps measuring and placing in step.
 */
#include "engine/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/LayoutUtility.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

void HorizontalOrVerticalLayoutGroup::ChildSizes(const RectTransform& child, int axis, float& min, float& preferred,
                                                 float& flexible) const {
  if (control_[axis]) {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  } else {
    min = preferred = child.SizeDelta()[axis];
    flexible = 0.0f;
  }
  // Applies to uncontrolled children too: their slot grows while their size stays, and the layout
  // aligns them inside the slot.
  if (forceExpand_[axis]) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  const float padding = static_cast<float>(axis == 0 ? Padding().Horizontal() : Padding().Vertical());
  float totalMin = padding;
  float totalPreferred = padding;
  float totalFlexible = 0.0f;
  // True when this axis is not the main one: a row has isVertical false, so axis 1 is across and
  // axis 0 is not.
  const bool across = isVertical != (axis == 1);
  const auto& children = RectChildren();
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    ChildSizes(*child, axis, min, preferred, flexible);
    if (scale_[axis]) {
      const float s = child->GetNode().LocalScale()[axis];
      min *= s;
      preferred *= s;
      flexible *= s;
    }
    if (across) {
      totalMin = std::max(min + padding, totalMin);
      totalPreferred = std::max(preferred + padding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing_;
      totalPreferred += preferred + spacing_;
      totalFlexible += flexible;
    }
  }
  // The loop adds a spacing after each child, so the last is removed: three of 50 with spacing 10
  // make 180 - 10 = 170. An empty group added none.
  if (!across && !children.empty()) {
    totalMin -= spacing_;
    totalPreferred -= spacing_;
  }
  SetLayoutInputForAxis(totalMin, std::max(totalMin, totalPreferred), totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  const RectTransform* own = OwnRect();
  if (!own) return;
  const float size = own->Rect().Size()[axis];
  const float alignment = AlignmentOnAxis(axis);
  const bool across = isVertical != (axis == 1);
  const float padding = static_cast<float>(axis == 0 ? Padding().Horizontal() : Padding().Vertical());
  const float inner = size - padding;
  // A copy, so reversing leaves the group's own child list in order.
  std::vector<RectTransform*> children = RectChildren();
  if (reverse_) std::reverse(children.begin(), children.end());

  if (across) {
    for (RectTransform* child : children) {
      float min, preferred, flexible;
      ChildSizes(*child, axis, min, preferred, flexible);
      const float scale = scale_[axis] ? child->GetNode().LocalScale()[axis] : 1.0f;
      // The inner max keeps the upper bound from falling below min, which std::clamp requires.
      // With 200 inside, min 50 and preferred 120, a rigid child gets 120 and a flexible one 200.
      const float required = std::clamp(inner, min, std::max(min, flexible > 0.0f ? size : preferred));
      const float start = StartOffset(axis, required * scale);
      if (control_[axis]) {
        SetChildAlongAxis(*child, axis, start, required, scale);
      } else {
        const float inCell = (required - child->SizeDelta()[axis]) * alignment;
        SetChildPositionAlongAxis(*child, axis, start + inCell, scale);
      }
    }
    return;
  }

  float pos = static_cast<float>(axis == 0 ? Padding().left : Padding().top);
  float flexibleShare = 0.0f;
  // Both sides include the padding. A size of 400 against 300 preferred leaves 100; with a total
  // flexibility of 2, each unit gets 50.
  const float surplus = size - TotalPreferred(axis);
  if (surplus > 0.0f) {
    if (TotalFlexible(axis) == 0.0f)
      pos = StartOffset(axis, TotalPreferred(axis) - padding);
    else if (TotalFlexible(axis) > 0.0f)
      flexibleShare = surplus / TotalFlexible(axis);
  }
  float towardsPreferred = 0.0f;
  // The fraction of the way from minimum to preferred: size 150 between 100 and 200 gives 0.5.
  // Equal totals are skipped because they would divide by zero.
  if (TotalMin(axis) != TotalPreferred(axis))
    towardsPreferred = std::clamp((size - TotalMin(axis)) / (TotalPreferred(axis) - TotalMin(axis)), 0.0f, 1.0f);
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    ChildSizes(*child, axis, min, preferred, flexible);
    const float scale = scale_[axis] ? child->GetNode().LocalScale()[axis] : 1.0f;
    const float childSize = min + (preferred - min) * towardsPreferred + flexible * flexibleShare;
    if (control_[axis]) {
      SetChildAlongAxis(*child, axis, pos, childSize, scale);
    } else {
      const float inCell = (childSize - child->SizeDelta()[axis]) * alignment;
      SetChildPositionAlongAxis(*child, axis, pos + inCell, scale);
    }
    // Children are given unscaled sizes, but the next position must advance by the scaled extent.
    pos += childSize * scale + spacing_;
  }
}

}  // namespace Mirvel::Engine
