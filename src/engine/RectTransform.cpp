#include "engine/RectTransform.h"

#include <atomic>
#include <vector>

#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"

namespace Mirvel::Engine {

namespace {
// Counts RectTransforms made and deleted, so a remembered parent lookup
// knows when a node may have gained or lost one. Starts at 1: 0 is "never looked".
std::atomic<std::uint64_t> g_rectTransformChanges{1};
// Counts everything a rectangle's size and place in its parent follow.
// Starts at 1: 0 is "never measured".
std::atomic<std::uint64_t> g_geometryChanges{1};
void CountGeometryChange() { g_geometryChanges.fetch_add(1, std::memory_order_relaxed); }
void CountRectTransformChange() {
  g_rectTransformChanges.fetch_add(1, std::memory_order_relaxed);
  CountGeometryChange();
}

glm::vec2 ReferencePoint(const Engine::Rect& parent, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot) {
  const glm::vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
  return glm::vec2(parent.x, parent.y) + glm::vec2(parent.width, parent.height) * anchor;
}
}  // namespace

namespace internal {
void CountHierarchyChange() { CountGeometryChange(); }
}  // namespace internal

std::uint64_t RectTransform::GeometryStamp() { return g_geometryChanges.load(std::memory_order_relaxed); }

RectTransform::RectTransform() { CountRectTransformChange(); }

RectTransform::RectTransform(const RectTransform& other)
    : Component(other),
      anchorMin_(other.anchorMin_),
      anchorMax_(other.anchorMax_),
      pivot_(other.pivot_),
      sizeDelta_(other.sizeDelta_) {
  CountRectTransformChange();
}

RectTransform::~RectTransform() { CountRectTransformChange(); }

// From here on the node's lookups pass over this one.
void RectTransform::OnDestroy() { CountRectTransformChange(); }

RectTransform* RectTransform::ParentRectTransform() const {
  Node* parent = GetNode().Parent();
  if (!parent) return nullptr;
  const std::uint64_t changes = g_rectTransformChanges.load(std::memory_order_relaxed);
  if (parent == parentSeen_ && changes == parentSeenAt_) {
    // A destroyed one reads as none through its weak handle: look again.
    if (RectTransform* known = parentRect_.Get()) return known;
    if (!parentHasRect_) return nullptr;
  }
  RectTransform* found = parent->GetComponent<RectTransform>();
  parentSeen_ = parent;
  parentSeenAt_ = changes;
  parentHasRect_ = found != nullptr;
  parentRect_ = found ? found->Weak<RectTransform>() : WeakPtr<RectTransform>();
  return found;
}

Engine::Rect RectTransform::ParentRect() const {
  if (RectTransform* parent = ParentRectTransform()) return parent->Rect();
  return Engine::Rect{};
}

glm::vec2 RectTransform::ParentSize() const {
  const Engine::Rect parent = ParentRect();
  return {parent.width, parent.height};
}

glm::vec2 RectTransform::AnchorReferencePoint() const {
  return ReferencePoint(ParentRect(), anchorMin_, anchorMax_, pivot_);
}

Engine::Rect RectTransform::Rect() const {
  // Read before measuring: a change meanwhile (another world's thread) only
  // makes the next call measure again.
  const std::uint64_t now = g_geometryChanges.load(std::memory_order_relaxed);
  if (rectSeenAt_ == now) return rect_;
  const glm::vec2 size = ParentSize() * (anchorMax_ - anchorMin_) + sizeDelta_;
  rect_ = Engine::Rect{-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
  rectSeenAt_ = now;
  return rect_;
}

glm::vec2 RectTransform::AnchoredPosition() const {
  const glm::vec3& p = GetNode().LocalPosition();
  return glm::vec2(p.x, p.y) - AnchorReferencePoint();
}

void RectTransform::SetAnchoredPosition(glm::vec2 v) {
  const Engine::Rect parent = ParentRect();
  const glm::vec2 p = ReferencePoint(parent, anchorMin_, anchorMax_, pivot_) + v;
  GetNode().SetLocalPosition(glm::vec3(p, GetNode().LocalPosition().z));
  RememberPlacement(parent);
}

void RectTransform::RememberPlacement(const Engine::Rect& parentRect) {
  placedIn_ = parentRect;
  const Node* parent = GetNode().Parent();
  placedUnder_ = parent ? parent->Id() : 0;
}

void RectTransform::SetGeometry(glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 sizeDelta,
                                glm::vec2 anchoredPosition) {
  anchorMin_ = anchorMin;
  anchorMax_ = anchorMax;
  pivot_ = pivot;
  sizeDelta_ = sizeDelta;
  CountGeometryChange();
  SetAnchoredPosition(anchoredPosition);
  RefreshDimensions();
}

void RectTransform::SetAnchorMin(glm::vec2 v) {
  const glm::vec2 kept = AnchoredPosition();
  anchorMin_ = v;
  CountGeometryChange();
  SetAnchoredPosition(kept);
  RefreshDimensions();
}

void RectTransform::SetAnchorMax(glm::vec2 v) {
  const glm::vec2 kept = AnchoredPosition();
  anchorMax_ = v;
  CountGeometryChange();
  SetAnchoredPosition(kept);
  RefreshDimensions();
}

void RectTransform::SetPivot(glm::vec2 v) {
  const glm::vec2 kept = AnchoredPosition();
  pivot_ = v;
  CountGeometryChange();
  SetAnchoredPosition(kept);
  // The size stays, but the rectangle moves around the pivot: children follow.
  Notify(false);
  // Where a layout group places this rectangle changes too.
  LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::SetSizeDelta(glm::vec2 v) {
  if (v == sizeDelta_) return;
  sizeDelta_ = v;
  CountGeometryChange();
  RefreshDimensions();
}

glm::vec2 RectTransform::OffsetMin() const { return AnchoredPosition() - sizeDelta_ * pivot_; }

glm::vec2 RectTransform::OffsetMax() const { return AnchoredPosition() + sizeDelta_ * (glm::vec2(1.0f) - pivot_); }

void RectTransform::SetOffsetMin(glm::vec2 v) {
  const glm::vec2 shift = v - OffsetMin();
  const glm::vec2 position = AnchoredPosition() + shift * (glm::vec2(1.0f) - pivot_);
  sizeDelta_ -= shift;
  CountGeometryChange();
  SetAnchoredPosition(position);
  RefreshDimensions();
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
  const glm::vec2 shift = v - OffsetMax();
  const glm::vec2 position = AnchoredPosition() + shift * pivot_;
  sizeDelta_ += shift;
  CountGeometryChange();
  SetAnchoredPosition(position);
  RefreshDimensions();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  if (axis != 0 && axis != 1) return;
  glm::vec2 delta = sizeDelta_;
  delta[axis] = size - ParentSize()[axis] * (anchorMax_[axis] - anchorMin_[axis]);
  SetSizeDelta(delta);
}

std::array<glm::vec3, 4> RectTransform::GetLocalCorners() const {
  const Engine::Rect r = Rect();
  return {glm::vec3(r.x, r.y, 0.0f), glm::vec3(r.x, r.y + r.height, 0.0f),
          glm::vec3(r.x + r.width, r.y + r.height, 0.0f), glm::vec3(r.x + r.width, r.y, 0.0f)};
}

std::array<glm::vec3, 4> RectTransform::GetWorldCorners() const {
  std::array<glm::vec3, 4> corners = GetLocalCorners();
  const glm::mat4 toWorld = GetNode().LocalToWorldMatrix();
  for (glm::vec3& c : corners) c = glm::vec3(toWorld * glm::vec4(c, 1.0f));
  return corners;
}

void RectTransform::RefreshDimensions() { Notify(true); }

void RectTransform::OnEnable() {
  // Whatever happened while inactive was not reported; take the size as it
  // is now and let the layout around this rectangle account for it.
  Notify(false);
  LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(*this); }

void RectTransform::Notify(bool raise) {
  const Engine::Rect r = Rect();
  const Engine::Rect old = knownRect_;
  const bool wasKnown = sizeKnown_;
  const bool sizeChanged = !wasKnown || r.width != old.width || r.height != old.height;
  const bool moved = wasKnown && (r.x != old.x || r.y != old.y);
  knownRect_ = r;
  sizeKnown_ = true;
  if (!sizeChanged && !moved) return;
  // Handlers may change the tree; walk the children as they were.
  std::vector<WeakPtr<RectTransform>> children;
  for (Node* child : GetNode().Children())
    if (auto* rt = child->GetComponent<RectTransform>()) children.push_back(rt->Weak<RectTransform>());
  // A child's position is its node's local position; it keeps its anchored
  // position, so it moves with the anchors' reference point, from the
  // rectangle it was placed against (which may be from before this one's
  // first report, or from before it had a RectTransform) to this one.
  const NodeId self = GetNode().Id();
  for (auto& weak : children) {
    RectTransform* rt = weak.Get();
    if (!rt) continue;
    const Engine::Rect* from = rt->placedUnder_ == self ? &rt->placedIn_ : wasKnown ? &old : nullptr;
    if (from) {
      const glm::vec2 oldRef = ReferencePoint(*from, rt->anchorMin_, rt->anchorMax_, rt->pivot_);
      const glm::vec2 newRef = ReferencePoint(r, rt->anchorMin_, rt->anchorMax_, rt->pivot_);
      Node& node = rt->GetNode();
      const glm::vec3 p = node.LocalPosition();
      node.SetLocalPosition(glm::vec3(glm::vec2(p.x, p.y) + (newRef - oldRef), p.z));
    }
    rt->RememberPlacement(r);
  }
  if (sizeChanged && raise && wasKnown && IsActiveAndEnabled()) {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
    OnDimensionsChanged.Raise();
  }
  for (auto& weak : children)
    if (RectTransform* rt = weak.Get()) rt->Notify(raise);
}

}  // namespace Mirvel::Engine
