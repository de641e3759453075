/*
 * Moves a content rectangle behind a view by dragging, wheel, inertia and an elastic spring. The
 * pointer handlers and LateUpdate work out a new anchored position, correct it with
 * CalculateOffset and apply it through SetContentAnchoredPosition. The corrections read
 * viewBounds_ and contentBounds_, both in the view's local space, so UpdateBounds must run before
 * them and after each move. LateUpdate also measures the drag speed that inertia continues with,
 * and raises OnValueChanged when something differs from the last snapshot.
 */
#include "engine/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/EventSystem.h"
#include "engine/Node.h"
#include "engine/RectTransformUtility.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

// A critically damped spring towards `target`; the same steps give the same path.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // Keeps the division below finite when smoothTime is zero.
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  // Approximates exp(-x) without calling it. With smoothTime 0.1 and dt 0.016, x is 0.32 and decay
  // about 0.726; from rest at 0 with target 100, this step reaches about 4.1.
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never overshoot the target.
  if ((target - current > 0.0f) == (output > target)) {
    output = target;
    velocity = 0.0f;
  }
  return output;
}

constexpr float kWheelNotch = 120.0f;

}  // namespace

// Copies the settings only. Drag, velocity, cached bounds and the handlers of OnValueChanged are
// left out, so a copy does not continue its source's movement or notify its listeners.
ScrollRect::ScrollRect(const ScrollRect& other)
    : Component(other),
      content(other.content),
      viewport(other.viewport),
      horizontal(other.horizontal),
      vertical(other.vertical),
      movementType(other.movementType),
      elasticity(other.elasticity),
      inertia(other.inertia),
      decelerationRate(other.decelerationRate),
      scrollSensitivity(other.scrollSensitivity) {}

void ScrollRect::Awake() { EventSystem::Of(GetWorld()); }

// Makes the next LateUpdate take a fresh snapshot without raising OnValueChanged for whatever
// changed while disabled.
void ScrollRect::OnEnable() { hasPrev_ = false; }

// Without this, an interrupted drag or leftover speed would carry on after enabling again.
void ScrollRect::OnDisable() {
  dragging_ = false;
  velocity_ = glm::vec2(0.0f);
}

// Prefers the assigned viewport and falls back to this node's own rectangle, which is cached
// weakly and looked up again once it is gone.
RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* v = viewport.Get()) return v;
  if (RectTransform* own = ownRect_.Get()) return own;
  RectTransform* own = GetNode().GetComponent<RectTransform>();
  ownRect_ = own ? own->Weak<RectTransform>() : WeakPtr<RectTransform>();
  return own;
}

ScrollRect::Bounds ScrollRect::ContentBoundsInView() const {
  RectTransform* view = ViewRect();
  RectTransform* c = content.Get();
  if (!view || !c) return {};
  // Starts inside out, so the first corner sets both ends. For a rotated content the result is the
  // upright box around it.
  Bounds b{glm::vec2(INFINITY), glm::vec2(-INFINITY)};
  const glm::mat4 toView = view->GetNode().WorldToLocalMatrix();
  for (const glm::vec3& corner : c->GetWorldCorners()) {
    const glm::vec2 p(toView * glm::vec4(corner, 1.0f));
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

void ScrollRect::UpdateBounds() {
  RectTransform* view = ViewRect();
  RectTransform* c = content.Get();
  if (!view) return;
  const Engine::Rect r = view->Rect();
  viewBounds_ = Bounds{r.Min(), r.Max()};
  if (!c) {
    contentBounds_ = {};
    return;
  }
  // Rect() and the stamps cost far less than the two matrix chains and the
  // inverse behind the corners.
  const Engine::Rect contentRect = c->Rect();
  const std::uint64_t viewStamp = view->GetNode().WorldPoseStamp();
  const std::uint64_t contentStamp = c->GetNode().WorldPoseStamp();
  ContentMemo& m = contentMemo_;
  // Recomputes the corners only when either rectangle, its world pose or the content's rect
  // changed. The memo holds the bounds before padding, because the view's size is not part of this
  // key.
  if (m.view.Get() != view || m.content.Get() != c || m.viewStamp != viewStamp || m.contentStamp != contentStamp ||
      !(m.contentRect == contentRect))
    m = {view->Weak<RectTransform>(), c->Weak<RectTransform>(), viewStamp, contentStamp, contentRect,
         ContentBoundsInView()};
  contentBounds_ = m.bounds;
  // A content smaller than the view is treated as view-sized around its pivot,
  // so it rests where its pivot puts it instead of jittering between edges.
  const glm::vec2 viewSize = viewBounds_.Size();
  glm::vec2 size = contentBounds_.Size();
  glm::vec2 center = (contentBounds_.min + contentBounds_.max) * 0.5f;
  const glm::vec2 excess = viewSize - size;
  const glm::vec2 pivot = c->Pivot();
  for (int axis = 0; axis < 2; ++axis) {
    if (excess[axis] > 0) {
      // For a view of 0 to 100 and a content of 0 to 60 with pivot 0, the excess is 40 and the
      // center moves from 30 to 50, giving 0 to 100. The edge at the pivot stays put.
      center[axis] -= excess[axis] * (pivot[axis] - 0.5f);
      size[axis] = viewSize[axis];
    }
  }
  contentBounds_ = Bounds{center - size * 0.5f, center + size * 0.5f};
}

// Returns what must be added, after moving by `delta`, so that no gap shows between content and
// view. For a view of 0 to 100 and a content of 0 to 300, a delta of 20 leaves a gap of 20 at the
// left, so x is -20. Axes that are switched off get 0.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
  glm::vec2 offset(0.0f);
  if (movementType == ScrollMovementType::Unrestricted) return offset;
  glm::vec2 min = contentBounds_.min + delta;
  glm::vec2 max = contentBounds_.max + delta;
  if (horizontal) {
    const float maxOffset = viewBounds_.max.x - max.x;
    const float minOffset = viewBounds_.min.x - min.x;
    if (minOffset < -0.001f)
      offset.x = minOffset;
    else if (maxOffset > 0.001f)
      offset.x = maxOffset;
  }
  if (vertical) {
    const float maxOffset = viewBounds_.max.y - max.y;
    const float minOffset = viewBounds_.min.y - min.y;
    if (maxOffset > 0.001f)
      offset.y = maxOffset;
    else if (minOffset < -0.001f)
      offset.y = minOffset;
  }
  return offset;
}

// Turns a pull past the edge into a shorter one that approaches viewSize but never reaches it. A
// pull of 50 in a view of 100 gives about 21.6. The sign is kept.
float ScrollRect::RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1.0f - 1.0f / (std::abs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
         (overStretching < 0 ? -1.0f : 1.0f);
}

void ScrollRect::SetContentAnchoredPosition(glm::vec2 position) {
  RectTransform* c = content.Get();
  if (!c) return;
  const glm::vec2 current = c->AnchoredPosition();
  // A locked axis keeps its present value, whatever the caller worked out.
  if (!horizontal) position.x = current.x;
  if (!vertical) position.y = current.y;
  if (position != current) {
    c->SetAnchoredPosition(position);
    // Callers may read the bounds again after the move, so they must match the new position.
    UpdateBounds();
  }
}

// A press stops a coasting content, even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = glm::vec2(0.0f); }

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  if (!IsActiveAndEnabled() || !content) return;
  RectTransform* view = ViewRect();
  if (!view) return;
  UpdateBounds();
  // From the press, so the threshold the pointer travelled is not lost.
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, data.pressPosition, pointerStartLocal_))
    return;
  // OnDrag measures from this position and the press point rather than from the last event, so
  // rounding and rubber resistance do not build up over a drag.
  contentStartPosition_ = content->AnchoredPosition();
  dragging_ = true;
  dragPointer_ = data.pointerId;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  if (!dragging_ || data.pointerId != dragPointer_ || !IsActiveAndEnabled() || !content) return;
  RectTransform* view = ViewRect();
  glm::vec2 local;
  if (!view || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, data.position, local)) return;
  UpdateBounds();
  glm::vec2 position = contentStartPosition_ + (local - pointerStartLocal_);
  // contentBounds_ belongs to the present position, so the candidate is passed as a difference
  // from it.
  const glm::vec2 offset = CalculateOffset(position - content->AnchoredPosition());
  // This puts the content exactly at the edge; Elastic then gives back the shortened part of the
  // pull. Dragged 50 too far in a view of 100, it rests about 21.6 past the edge.
  position += offset;
  if (movementType == ScrollMovementType::Elastic) {
    for (int axis = 0; axis < 2; ++axis)
      if (offset[axis] != 0) position[axis] -= RubberDelta(offset[axis], viewBounds_.Size()[axis]);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& data) {
  if (data.pointerId == dragPointer_) dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& data) {
  if (!IsActiveAndEnabled() || !content) return;
  UpdateBounds();
  glm::vec2 delta = data.scrollDelta / kWheelNotch;
  // Wheel up shows what is above: the content moves down.
  delta.y = -delta.y;
  if (vertical && !horizontal) {
    // With one free axis, the stronger wheel direction drives it, so a sideways wheel also scrolls
    // a vertical list.
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  glm::vec2 position = content->AnchoredPosition() + delta * scrollSensitivity;
  // Only Clamped is corrected here. Elastic may pass the edge, and LateUpdate springs it back.
  if (movementType == ScrollMovementType::Clamped) position += CalculateOffset(position - content->AnchoredPosition());
  SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c) return;
  UpdateBounds();
  // Unscaled, so scrolling goes on while game time is slowed or stopped.
  const float dt = static_cast<float>(GetWorld().GetClock().UnscaledDeltaTime());
  glm::vec2 offset = CalculateOffset(glm::vec2(0.0f));
  // A zero step would divide by zero when the drag speed is measured below.
  if (dt > 0) {
    if (!dragging_ && (offset != glm::vec2(0.0f) || velocity_ != glm::vec2(0.0f))) {
      glm::vec2 position = c->AnchoredPosition();
      for (int axis = 0; axis < 2; ++axis) {
        if (movementType == ScrollMovementType::Elastic && offset[axis] != 0) {
          // The spring takes over the coasting speed, so content that runs past an edge slows and
          // turns back without a jolt.
          float speed = velocity_[axis];
          position[axis] = SmoothDamp(position[axis], position[axis] + offset[axis], speed, elasticity, dt);
          if (std::abs(speed) < 1) speed = 0;
          velocity_[axis] = speed;
        } else if (inertia) {
          // decelerationRate is the share of speed left after one second, whatever the frame rate.
          // At 0.135, a speed of 1000 falls to about 367 after half a second.
          velocity_[axis] *= std::pow(decelerationRate, dt);
          if (std::abs(velocity_[axis]) < 1) velocity_[axis] = 0;
          position[axis] += velocity_[axis] * dt;
        } else {
          velocity_[axis] = 0;
        }
      }
      if (movementType == ScrollMovementType::Clamped) {
        offset = CalculateOffset(position - c->AnchoredPosition());
        position += offset;
      }
      SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia) {
      const glm::vec2 measured = (c->AnchoredPosition() - prevPosition_) / dt;
      // Blends towards the measured speed to smooth out uneven pointer events. A dt of 0.016 moves
      // it 16% of the way; from 0.1 up, the measured speed replaces it.
      velocity_ = glm::mix(velocity_, measured, std::min(1.0f, dt * 10.0f));
    }
  }
  if (!hasPrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
      c->AnchoredPosition() != prevPosition_) {
    const bool first = !hasPrev_;
    // Taken before raising, so a move made by a handler differs from the snapshot and is reported
    // in the next LateUpdate.
    UpdatePrevData();
    if (!first) OnValueChanged.Raise(NormalizedPosition());
  }
}

void ScrollRect::UpdatePrevData() {
  if (RectTransform* c = content.Get()) prevPosition_ = c->AnchoredPosition();
  prevViewBounds_ = viewBounds_;
  prevContentBounds_ = contentBounds_;
  hasPrev_ = true;
}

// 0 means the left edges meet, 1 the right edges. For a view of 0 to 100 and a content of -50 to
// 250, 200 are hidden and the result is 50 / 200 = 0.25.
float ScrollRect::HorizontalNormalizedPosition() {
  UpdateBounds();
  const float hidden = contentBounds_.Size().x - viewBounds_.Size().x;
  // Nothing is hidden, so there is no range to divide by; the answer is just which side the
  // content lies on.
  if (hidden <= 0.001f) return viewBounds_.min.x > contentBounds_.min.x ? 1.0f : 0.0f;
  return (viewBounds_.min.x - contentBounds_.min.x) / hidden;
}

// Runs upwards: 0 shows the bottom of the content, 1 the top.
float ScrollRect::VerticalNormalizedPosition() {
  UpdateBounds();
  const float hidden = contentBounds_.Size().y - viewBounds_.Size().y;
  if (hidden <= 0.001f) return viewBounds_.min.y > contentBounds_.min.y ? 1.0f : 0.0f;
  return (viewBounds_.min.y - contentBounds_.min.y) / hidden;
}

glm::vec2 ScrollRect::NormalizedPosition() { return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()}; }

void ScrollRect::SetNormalizedPosition(glm::vec2 value) {
  SetNormalizedPosition(value.x, 0);
  SetNormalizedPosition(value.y, 1);
}

// Inverse of the two getters: 0.25 with 200 hidden puts the content's lower edge 50 before the
// view's. Values outside 0 to 1 are not clamped, and the horizontal and vertical switches are not
// consulted. NaN is ignored.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* c = content.Get();
  if (!c || std::isnan(value)) return;
  UpdateBounds();
  const float hidden = contentBounds_.Size()[axis] - viewBounds_.Size()[axis];
  const float contentMin = viewBounds_.min[axis] - value * hidden;
  glm::vec2 position = c->AnchoredPosition();
  const float next = position[axis] + contentMin - contentBounds_.min[axis];
  if (std::abs(position[axis] - next) > 0.01f) {
    position[axis] = next;
    c->SetAnchoredPosition(position);
    // Stops coasting on this axis, which would otherwise carry the content away from the position
    // just set.
    velocity_[axis] = 0;
    UpdateBounds();
  }
}

}  // namespace Mirvel::Engine
