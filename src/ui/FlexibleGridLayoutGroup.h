// FlexibleGridLayoutGroup: flows instantiated items into wrapping rows from
// its top-left corner and grows its own height to hold them (tag cards,
// station rows).
//
// Items are the direct children with a UI rectangle whose name contains
// "Clone", in child order, so a template kept under the grid is never placed;
// instantiators name their copies so. The list is collected again when the
// children change. Layout runs once per frame, after the updates, while dirty
// (SetDirty, a new item list, a changed padding or spacing), even while the
// grid's own node is inactive: with no active item the grid deactivates its
// node, otherwise it activates it, places every item (active or not) and
// switches its parent canvas off and on so that the canvas rebuilds.
// Flow: an item that would cross width - padding.right starts a new row one
// item height (plus spacing) lower; the grid ends one first-item height plus
// padding.bottom below the last row's top.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <vector>

#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/RectOffset.h"
#include "engine/RectTransform.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class FlexibleGridLayoutGroup : public Engine::Component {
 public:
  static constexpr const char* kItemNameMark = "Clone";
  // Spacing changes below this are taken as unchanged.
  static constexpr float kSpacingTolerance = 0.01f;

  Engine::RectOffset padding;
  float spacing = 0.0f;
  bool isDirty = true;

  // Lays the items out again at the end of this frame's updates.
  void SetDirty() { isDirty = true; }
  // The items as last collected (gone ones read as none).
  const std::vector<Engine::WeakPtr<Engine::RectTransform>>& Items() const { return _rectsList; }

 protected:
  void Awake() override;

 private:
  void CollectItems();
  bool ChildrenChanged() const;
  void CheckSettings();
  void LayOut();

  std::vector<Engine::WeakPtr<Engine::RectTransform>> _rectsList;
  Engine::WeakPtr<Engine::RectTransform> _rectTransform;
  Engine::WeakPtr<Engine::Canvas> _parentCanvas;
  Engine::RectOffset _lastPadding{-1, -1, -1, -1};
  float _lastSpacing = -1.0f;
  std::vector<Engine::NodeId> knownChildren_;
};

}  // namespace Mirvel::UI
