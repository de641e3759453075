// ILayoutElement: what a UI component tells the layout system about the
// size it wants: minimum, preferred and flexible width and height, and a
// priority that decides between several such components on one node.
//
// The layout pass calls CalculateLayoutInputHorizontal on every element of
// a layout subtree, children before parents, then reads the widths; then the
// same for the vertical axis. A value below 0 means "not set" (another
// element on the node, or 0, decides). Implemented by components (Text,
// Image, LayoutElement, the layout groups); read the combined values
// through LayoutUtility. Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;

  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}

  virtual float MinWidth() const { return -1.0f; }
  virtual float PreferredWidth() const { return -1.0f; }
  virtual float FlexibleWidth() const { return -1.0f; }
  virtual float MinHeight() const { return -1.0f; }
  virtual float PreferredHeight() const { return -1.0f; }
  virtual float FlexibleHeight() const { return -1.0f; }
  // Higher wins; among equals the largest value wins.
  virtual int LayoutPriority() const { return 0; }
};

}  // namespace Mirvel::Engine
