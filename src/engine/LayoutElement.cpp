/*
 * Turns changed layout settings into rebuild requests. Setters ignore an equal value, so repeated
 * assignments queue nothing; otherwise they store it and call SetDirty, which does nothing on a
 * node without a RectTransform.
 */
#include "engine/LayoutElement.h"

#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

void LayoutElement::SetIgnoreLayout(bool ignore) {
  if (ignore == ignoreLayout_) return;
  ignoreLayout_ = ignore;
  SetDirty();
}

void LayoutElement::SetLayoutPriority(int priority) {
  if (priority == layoutPriority_) return;
  layoutPriority_ = priority;
  SetDirty();
}

void LayoutElement::Set(float& field, float value) {
  if (field == value) return;
  field = value;
  SetDirty();
}

void LayoutElement::SetDirty() {
  if (auto* rt = GetNode().GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

}  // namespace Mirvel::Engine
