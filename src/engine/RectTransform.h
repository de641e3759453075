// RectTransform: the rectangle of a UI node inside its parent's rectangle:
// anchors (fractions of the parent's rectangle), a pivot (fraction of its
// own), a size delta and the anchored position of the pivot relative to the
// anchors' reference point. A node without a RectTransform parent measures
// against a zero-sized parent rectangle at its origin (a canvas root sets its
// own size from the screen; see Canvas).
//
// The position is the node's local position: anchoredPosition is derived
// from it and writing either moves the node, so tweens of the local position
// and of the anchored position see one value. Rect() is in the node's local
// units, with the pivot at the origin.
//
// When the rectangle's size changes (its own setters, or a parent's size
// with stretched anchors), OnDimensionsChanged is raised on every active
// rectangle whose size changed, parents before children, and its layout is
// marked for rebuild (see LayoutRebuilder). Moving alone raises nothing.
// Children keep the anchored positions they were given whichever comes
// first, their placing or their parent's size (or the parent's RectTransform
// itself, as with a canvas that gets one when it wakes).
//
// Owner: a component of its node; dies with it. Keep Weak<RectTransform>()
// beyond the current call. Thread rules: main thread only.
#pragma once

#include <array>
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Rect.h"

namespace Mirvel::Engine {

class RectTransform : public Component {
 public:
  RectTransform();
  // Copies the geometry, never the subscribers.
  RectTransform(const RectTransform& other);
  ~RectTransform() override;

  glm::vec2 AnchorMin() const { return anchorMin_; }
  glm::vec2 AnchorMax() const { return anchorMax_; }
  glm::vec2 Pivot() const { return pivot_; }
  glm::vec2 SizeDelta() const { return sizeDelta_; }
  // Anchors and pivot keep the anchored position; the node moves with them
  // where its reference point moves.
  void SetAnchorMin(glm::vec2 v);
  void SetAnchorMax(glm::vec2 v);
  void SetPivot(glm::vec2 v);
  void SetSizeDelta(glm::vec2 v);

  glm::vec2 AnchoredPosition() const;
  void SetAnchoredPosition(glm::vec2 v);  // keeps the node's local z

  // The lower-left and upper-right corners relative to the anchors' corners.
  glm::vec2 OffsetMin() const;
  glm::vec2 OffsetMax() const;
  void SetOffsetMin(glm::vec2 v);
  void SetOffsetMax(glm::vec2 v);

  // In local units: x, y = -pivot * size; width, height = size.
  Engine::Rect Rect() const;
  // The parent's rectangle this one measures against (see above).
  Engine::Rect ParentRect() const;
  // Sets the size along one axis (0 = x, 1 = y) as the layout system does:
  // the size delta takes what the anchors do not give.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // Corners in world space: bottom-left, top-left, top-right, bottom-right.
  std::array<glm::vec3, 4> GetWorldCorners() const;
  std::array<glm::vec3, 4> GetLocalCorners() const;

  // The RectTransform of the parent node, or nullptr.
  RectTransform* ParentRectTransform() const;

  // Sets anchors, pivot, size delta and anchored position in one change
  // (one size notification instead of several).
  void SetGeometry(glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 sizeDelta,
                   glm::vec2 anchoredPosition);
  // Re-reads the size of this rectangle and those below it and notifies
  // where it changed. The setters call it; call it after changing what they
  // cannot see (a parent's rectangle set through a reparenting).
  void RefreshDimensions();

  Event<> OnDimensionsChanged;

  // Moves on whenever any rectangle may have changed (in any world): anchors,
  // pivot or size set, a RectTransform made or destroyed, a node moved to
  // another parent. Rect() is remembered while it stays.
  static std::uint64_t GeometryStamp();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  glm::vec2 AnchorReferencePoint() const;  // in the parent's local units
  glm::vec2 ParentSize() const;
  void Notify(bool raise);
  void RememberPlacement(const Engine::Rect& parentRect);

  glm::vec2 anchorMin_{0.5f, 0.5f};
  glm::vec2 anchorMax_{0.5f, 0.5f};
  glm::vec2 pivot_{0.5f, 0.5f};
  glm::vec2 sizeDelta_{100.0f, 100.0f};
  // The size last reported, to tell a real change from a repeat.
  // The rectangle as last reported: children are re-placed against it when
  // it changes, so they keep their anchored positions.
  Engine::Rect knownRect_{};
  bool sizeKnown_ = false;
  // The parent's rectangle this node's position was last set against, and
  // under which parent: a parent may get its first real size (or its
  // RectTransform) after its children were placed, and they must keep the
  // anchored positions they were given against what it was then.
  Engine::Rect placedIn_{};
  std::uint64_t placedUnder_ = 0;  // the parent node's id; 0 = never placed
  // The parent's RectTransform as last found, while the node has the same
  // parent and no RectTransform was made or deleted since: a frame's layout
  // and placement ask for it many times up every chain of rectangles.
  mutable const Node* parentSeen_ = nullptr;
  mutable WeakPtr<RectTransform> parentRect_;
  mutable bool parentHasRect_ = false;
  mutable std::uint64_t parentSeenAt_ = 0;
  // Rect() as last measured, at GeometryStamp() `rectSeenAt_`: layouts,
  // text wrapping and lists ask for it up long chains every frame.
  mutable Engine::Rect rect_{};
  mutable std::uint64_t rectSeenAt_ = 0;
};

namespace internal {
// Node reports every node given a parent, new or moved: a rectangle
// measures against its parent's.
void CountHierarchyChange();
}  // namespace internal

}  // namespace Mirvel::Engine
