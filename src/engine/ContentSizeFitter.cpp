/*
 * Sizes the node's rectangle along axis 0 (horizontal) or 1 (vertical) to what its layout elements
 * ask for. The setters only store a changed mode and mark the rectangle for rebuild; the size is
 * written when the layout pass reaches Fit.
 */
#include "engine/ContentSizeFitter.h"

#include "engine/LayoutRebuilder.h"
#include "engine/LayoutUtility.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
  if (mode == fit_[0]) return;
  fit_[0] = mode;
  SetDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
  if (mode == fit_[1]) return;
  fit_[1] = mode;
  SetDirty();
}

void ContentSizeFitter::SetDirty() {
  if (auto* rt = GetNode().GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

void ContentSizeFitter::Fit(int axis) {
  RectTransform* rt = GetNode().GetComponent<RectTransform>();
  // An unconstrained axis keeps its size.
  if (!rt || fit_[axis] == FitMode::Unconstrained) return;
  const float size = fit_[axis] == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis)
                                                    : LayoutUtility::GetPreferredSize(*rt, axis);
  rt->SetSizeWithCurrentAnchors(axis, size);
}

}  // namespace Mirvel::Engine
