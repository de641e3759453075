/*
 * Provides the shared parts of a layout group: collecting the children to arrange, holding the
 * size totals per axis, and placing a child. CalculateLayoutInputHorizontal has to run before
 * rectChildren_ is used, as it alone fills the list here. Axis 0 is horizontal and 1 vertical
 * throughout.
 */
#include "engine/LayoutGroup.h"

#include "engine/LayoutRebuilder.h"
#include "engine/LayoutUtility.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

// The child list and totals are not copied: rectChildren_ holds raw pointers to the source node's
// children.
LayoutGroup::LayoutGroup(const LayoutGroup& other)
    : Component(other),
      ILayoutElement(other),
      ILayoutController(other),
      padding_(other.padding_),
      childAlignment_(other.childAlignment_) {}

void LayoutGroup::SetPadding(const RectOffset& padding) { Set(padding_, padding); }

void LayoutGroup::SetChildAlignment(TextAnchor alignment) { Set(childAlignment_, alignment); }

void LayoutGroup::SetDirty() {
  if (RectTransform* rt = OwnRect()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

RectTransform* LayoutGroup::OwnRect() const { return GetNode().GetComponent<RectTransform>(); }

void LayoutGroup::CalculateLayoutInputHorizontal() {
  // Rebuilt from scratch in child order, so children that were removed, deactivated or set to
  // ignore layout since the last pass drop out.
  rectChildren_.clear();
  for (Node* child : GetNode().Children()) {
    if (!child->ActiveInHierarchy() || child->IsDestroying()) continue;
    RectTransform* rt = child->GetComponent<RectTransform>();
    if (!rt || LayoutUtility::IgnoresLayout(*rt)) continue;
    rectChildren_.push_back(rt);
  }
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = totalPreferred;
  totalFlexible_[axis] = totalFlexible;
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(childAlignment_);
  // The enum value is read as a cell of a three-column grid: 5 gives column 2 and row 1, so 1.0
  // across and 0.5 down.
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::StartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const float padding = static_cast<float>(axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  const RectTransform* rt = OwnRect();
  const float available = rt ? rt->Rect().Size()[axis] : 0.0f;
  // With 300 available, 200 required and padding of 10 on each side, 80 is left over; centred, the
  // start is 10 + 40 = 50. Content that is too large makes the surplus negative and moves a
  // centred start back.
  const float surplus = available - (requiredSpaceWithoutPadding + padding);
  return static_cast<float>(axis == 0 ? padding_.left : padding_.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size, float scaleFactor) {
  // Both anchors sit on the parent's top-left corner, so the size delta is the child's size and
  // positions count from that corner.
  child.SetAnchorMin(glm::vec2(0.0f, 1.0f));
  child.SetAnchorMax(glm::vec2(0.0f, 1.0f));
  glm::vec2 delta = child.SizeDelta();
  delta[axis] = size;
  child.SetSizeDelta(delta);
  glm::vec2 position = child.AnchoredPosition();
  // Distances run right along x and down along y from the top-left corner.
  position[axis] = axis == 0 ? pos + size * child.Pivot()[axis] * scaleFactor
                             : -pos - size * (1.0f - child.Pivot()[axis]) * scaleFactor;
  child.SetAnchoredPosition(position);
}

// Passes the child's present size delta back in, so the group moves the child without resizing it.
void LayoutGroup::SetChildPositionAlongAxis(RectTransform& child, int axis, float pos, float scaleFactor) {
  SetChildAlongAxis(child, axis, pos, child.SizeDelta()[axis], scaleFactor);
}

}  // namespace Mirvel::Engine
