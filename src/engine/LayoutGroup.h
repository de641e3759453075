// LayoutGroup: base of the components that place their node's child
// rectangles: padding inside the own rectangle, an alignment of the block
// of children, and the layout values the group reports to its own parent
// (so groups nest). The children it lays out are the active child nodes
// with a RectTransform that do not ignore layout, in child order.
//
// Placing a child drives it: its anchors go to the top-left corner of the
// group (0, 1) and its anchored position and, where the group controls it,
// its size are set. Setters that change a value mark the layout for
// rebuild; a child added by SetParent is seen at the next rebuild (call
// SetDirty after moving nodes by hand). Owner: its node. Main thread only.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/ILayoutController.h"
#include "engine/ILayoutElement.h"
#include "engine/RectOffset.h"
#include "engine/TextAnchor.h"

namespace Mirvel::Engine {

class RectTransform;

class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
 public:
  const RectOffset& Padding() const { return padding_; }
  void SetPadding(const RectOffset& padding);
  TextAnchor ChildAlignment() const { return childAlignment_; }
  void SetChildAlignment(TextAnchor alignment);

  float MinWidth() const override { return totalMin_[0]; }
  float PreferredWidth() const override { return totalPreferred_[0]; }
  float FlexibleWidth() const override { return totalFlexible_[0]; }
  float MinHeight() const override { return totalMin_[1]; }
  float PreferredHeight() const override { return totalPreferred_[1]; }
  float FlexibleHeight() const override { return totalFlexible_[1]; }

  void CalculateLayoutInputHorizontal() override;

  // Queues this group's layout.
  void SetDirty();
  // The children laid out, as the last horizontal input collected them.
  const std::vector<RectTransform*>& RectChildren() const { return rectChildren_; }

 protected:
  LayoutGroup() = default;
  LayoutGroup(const LayoutGroup& other);

  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }

  RectTransform* OwnRect() const;
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float TotalMin(int axis) const { return totalMin_[axis]; }
  float TotalPreferred(int axis) const { return totalPreferred_[axis]; }
  float TotalFlexible(int axis) const { return totalFlexible_[axis]; }
  // 0, 0.5 or 1: where the alignment puts the block along the axis
  // (0 = left / top).
  float AlignmentOnAxis(int axis) const;
  // Where a block `requiredSpaceWithoutPadding` long starts along the axis,
  // measured from the left / top edge.
  float StartOffset(int axis, float requiredSpaceWithoutPadding) const;
  // Places `child` at `pos` from the left / top edge, with `size` along the axis.
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size, float scaleFactor = 1.0f);
  // Places `child` at `pos` keeping its size.
  static void SetChildPositionAlongAxis(RectTransform& child, int axis, float pos, float scaleFactor = 1.0f);
  template <class T>
  void Set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    SetDirty();
  }

 private:
  RectOffset padding_;
  TextAnchor childAlignment_ = TextAnchor::UpperLeft;
  std::vector<RectTransform*> rectChildren_;  // valid during a pass only
  float totalMin_[2] = {0, 0};
  float totalPreferred_[2] = {0, 0};
  float totalFlexible_[2] = {0, 0};
};

}  // namespace Mirvel::Engine
