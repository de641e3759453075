/*
 * Reduces the layout elements on one node to a single number for each question, computed afresh on
 * every call. One scan does the merging, and the size getters hand it a lambda that picks the
 * width or height accessor. The preferred size is then raised to the minimum, while the ignore
 * test looks at LayoutElement components alone.
 */
#include "engine/LayoutUtility.h"

#include <algorithm>
#include <limits>

#include "engine/ILayoutElement.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

namespace {

template <class Get>
float Property(const RectTransform& rect, Get get) {
  float best = 0.0f;
  int bestPriority = std::numeric_limits<int>::min();
  // Asked many times in every layout pass: no list of the node's elements.
  const Node& node = rect.GetNode();
  for (std::size_t i = 0; i < node.ComponentCount(); ++i) {
    Component* c = node.ComponentAt(i);
    if (!c || !c->IsActiveAndEnabled()) continue;
    auto* e = dynamic_cast<ILayoutElement*>(c);
    if (!e) continue;
    const float value = get(*e);
    // Negative values mean "not set"; written as a negation, the test rejects NaN too.
    if (!(value >= 0.0f)) continue;
    const int priority = e->LayoutPriority();
    // A higher priority replaces the value even with a smaller one: (priority 0, 50), (1, 30), (1,
    // 40) gives 50, then 30, then 40. An element at the lowest int priority still counts, through
    // the equal branch.
    if (priority > bestPriority) {
      best = value;
      bestPriority = priority;
    } else if (priority == bestPriority) {
      best = std::max(best, value);
    }
  }
  return best;
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
  return axis == 0 ? Property(rect, [](const ILayoutElement& e) { return e.MinWidth(); })
                   : Property(rect, [](const ILayoutElement& e) { return e.MinHeight(); });
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
  const float preferred = axis == 0 ? Property(rect, [](const ILayoutElement& e) { return e.PreferredWidth(); })
                                    : Property(rect, [](const ILayoutElement& e) { return e.PreferredHeight(); });
  return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
  return axis == 0 ? Property(rect, [](const ILayoutElement& e) { return e.FlexibleWidth(); })
                   : Property(rect, [](const ILayoutElement& e) { return e.FlexibleHeight(); });
}

bool LayoutUtility::IgnoresLayout(const RectTransform& rect) {
  for (LayoutElement* e : rect.GetNode().GetComponents<LayoutElement>())
    if (e->IsActiveAndEnabled() && e->IgnoreLayout()) return true;
  return false;
}

}  // namespace Mirvel::Engine
