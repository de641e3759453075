// ILayoutController: a UI component that sets rectangles during the layout
// pass: its children's (layout groups) or its own (see ILayoutSelfController).
//
// The pass calls SetLayoutHorizontal top-down over a layout subtree after
// every element's horizontal input is known, then SetLayoutVertical after
// the vertical input. Within one node, self controllers go first.
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {

class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

}  // namespace Mirvel::Engine
