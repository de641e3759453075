// LayoutUtility: the combined layout values of one node: for each value,
// the set values (>= 0) of its active layout elements, highest priority
// first, the largest among equals; 0 when none is set. The preferred size
// is never below the minimum. Axis 0 is width, 1 is height.
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {

class RectTransform;

class LayoutUtility {
 public:
  static float GetMinSize(const RectTransform& rect, int axis);
  static float GetPreferredSize(const RectTransform& rect, int axis);
  static float GetFlexibleSize(const RectTransform& rect, int axis);
  static float GetMinWidth(const RectTransform& rect) { return GetMinSize(rect, 0); }
  static float GetPreferredWidth(const RectTransform& rect) { return GetPreferredSize(rect, 0); }
  static float GetFlexibleWidth(const RectTransform& rect) { return GetFlexibleSize(rect, 0); }
  static float GetMinHeight(const RectTransform& rect) { return GetMinSize(rect, 1); }
  static float GetPreferredHeight(const RectTransform& rect) { return GetPreferredSize(rect, 1); }
  static float GetFlexibleHeight(const RectTransform& rect) { return GetFlexibleSize(rect, 1); }
  // True when the node has an active LayoutElement asking to be left out.
  static bool IgnoresLayout(const RectTransform& rect);
};

}  // namespace Mirvel::Engine
