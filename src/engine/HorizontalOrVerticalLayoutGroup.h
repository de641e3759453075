// HorizontalOrVerticalLayoutGroup: the shared body of the row and column
// groups: children in one line along the main axis with spacing between
// them, each sized and aligned across the other axis.
//
// Per axis: with childControl the group sets the children's sizes from
// their layout values (min, preferred, flexible), otherwise it keeps their
// sizes and only places them; childForceExpand counts every child as at
// least 1 flexible; childScale multiplies a child's sizes by its local
// scale. Along the main axis the children get their minimum when the room
// is below the sum of minimums, grow towards their preferred sizes up to
// their sum, and share what is left by flexibility (with no flexibility the
// block is aligned instead). Across, each child fills the inner room up to
// its preferred size (all of it when flexible) and is aligned.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/LayoutGroup.h"

namespace Mirvel::Engine {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float Spacing() const { return spacing_; }
  void SetSpacing(float spacing) { Set(spacing_, spacing); }
  bool ChildForceExpandWidth() const { return forceExpand_[0]; }
  bool ChildForceExpandHeight() const { return forceExpand_[1]; }
  void SetChildForceExpandWidth(bool v) { Set(forceExpand_[0], v); }
  void SetChildForceExpandHeight(bool v) { Set(forceExpand_[1], v); }
  bool ChildControlWidth() const { return control_[0]; }
  bool ChildControlHeight() const { return control_[1]; }
  void SetChildControlWidth(bool v) { Set(control_[0], v); }
  void SetChildControlHeight(bool v) { Set(control_[1], v); }
  bool ChildScaleWidth() const { return scale_[0]; }
  bool ChildScaleHeight() const { return scale_[1]; }
  void SetChildScaleWidth(bool v) { Set(scale_[0], v); }
  void SetChildScaleHeight(bool v) { Set(scale_[1], v); }
  // Lays the children out last to first.
  bool ReverseArrangement() const { return reverse_; }
  void SetReverseArrangement(bool v) { Set(reverse_, v); }

 protected:
  HorizontalOrVerticalLayoutGroup() = default;
  HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;

  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void ChildSizes(const RectTransform& child, int axis, float& min, float& preferred, float& flexible) const;

  float spacing_ = 0.0f;
  bool forceExpand_[2] = {true, true};
  bool control_[2] = {true, true};
  bool scale_[2] = {false, false};
  bool reverse_ = false;
};

}  // namespace Mirvel::Engine
