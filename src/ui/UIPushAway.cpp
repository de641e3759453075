#include "ui/UIPushAway.h"

#include <algorithm>

#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"

namespace Mirvel::UI {

namespace {
struct PushAwayList {
  std::vector<Engine::WeakPtr<UIPushAway>> active;
};
}  // namespace

std::vector<Engine::WeakPtr<UIPushAway>>& UIPushAway::ActivePushAways(Engine::World& world) {
  return world.Service<PushAwayList>().active;
}

void UIPushAway::Awake() {
  if (!rectTransform) rectTransform = Engine::MakeWeak(GetNode().GetComponent<Engine::RectTransform>());
}

void UIPushAway::Join() {
  auto& list = ActivePushAways(GetWorld());
  if (std::none_of(list.begin(), list.end(), [this](const auto& p) { return p.Get() == this; }))
    list.push_back(Weak<UIPushAway>());
}

void UIPushAway::Leave() {
  auto& list = ActivePushAways(GetWorld());
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& p) { return !p || p.Get() == this; }),
             list.end());
}

void UIPushAway::OnEnable() { Join(); }
void UIPushAway::OnDisable() { Leave(); }
void UIPushAway::OnDestroy() { Leave(); }
void UIPushAway::OnBecameVisible() {
  if (IsActiveAndEnabled()) Join();
}
void UIPushAway::OnBecameInvisible() { Leave(); }

namespace {
// From the world corners: a rectangle whose size came out negative in
// layout still gives its true extent.
Engine::Rect ExtentOf(const std::array<glm::vec3, 4>& corners) {
  glm::vec2 lo(corners[0]), hi(corners[0]);
  for (const glm::vec3& c : corners) {
    lo = glm::min(lo, glm::vec2(c));
    hi = glm::max(hi, glm::vec2(c));
  }
  return Engine::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}
}  // namespace

const std::array<glm::vec3, 4>& UIPushAway::WorldCorners(const Engine::RectTransform& rect) {
  return pose_.WorldCorners(rect);
}

Engine::Rect UIPushAwayTarget::RectTransformToScreenSpace(const Engine::RectTransform& rect) {
  return ExtentOf(rect.GetWorldCorners());
}

void UIPushAwayTarget::Awake() {
  _originalPadding = padding;
  if (!_rectTransform) _rectTransform = Engine::MakeWeak(GetNode().GetComponent<Engine::RectTransform>());
  if (Engine::RectTransform* own = _rectTransform.Get()) _originalYPosition = own->AnchoredPosition().y;
  if (!_canvas) _canvas = Engine::MakeWeak(GetNode().GetComponentInParent<Engine::Canvas>(true));
}

// The push is measured and made in the parent's own units (the anchored
// position): world units are screen pixels only on an overlay canvas, while
// a camera canvas stands in the scene at its own scale.
void UIPushAwayTarget::LateUpdate() {
  Engine::RectTransform* own = _rectTransform.Get();
  if (!own) return;
  // Where it goes before any push. A pushed target is not moved there and
  // back each frame: its rectangle is shifted by the difference instead (the
  // anchored position moves it in its parent's units), and its pose is only
  // written when where it ends up changed, so a pushed target at rest keeps
  // its pose stamp and everything measured from it.
  const glm::vec2 current = own->AnchoredPosition();
  glm::vec2 base = current;
  if (!dontForceToOriginalYPosition) base.y = _originalYPosition;
  const auto& pushers = UIPushAway::ActivePushAways(GetWorld());
  if (pushers.empty()) {
    if (base != current) own->SetAnchoredPosition(base);
    return;
  }
  // The parent's inverse pose changes far less often than frames come.
  const Engine::Node* parent = GetNode().Parent();
  const Engine::Canvas* canvas = _canvas.Get();
  const std::uint64_t parentStamp = parent ? parent->WorldPoseStamp() : 0;
  const std::uint64_t canvasStamp = canvas ? canvas->GetNode().WorldPoseStamp() : 0;
  const Engine::NodeId parentId = parent ? parent->Id() : 0;
  if (!spaceKnown_ || parentStamp != parentStampSeen_ || canvasStamp != canvasStampSeen_ || parentId != parentSeen_ ||
      _originalPadding != paddingSeen_) {
    toParent_ = parent ? parent->WorldToLocalMatrix() : glm::mat4(1.0f);
    const glm::vec3 canvasUnitsUp =
        canvas ? glm::vec3(canvas->GetNode().LocalToWorldMatrix() * glm::vec4(0.0f, _originalPadding, 0.0f, 0.0f))
               : glm::vec3(0.0f, _originalPadding, 0.0f);
    padding = glm::length(glm::vec3(toParent_ * glm::vec4(canvasUnitsUp, 0.0f)));
    spaceKnown_ = true;
    parentStampSeen_ = parentStamp;
    canvasStampSeen_ = canvasStamp;
    parentSeen_ = parentId;
    paddingSeen_ = _originalPadding;
  }
  const glm::mat4& toParent = toParent_;
  auto inParent = [&](const std::array<glm::vec3, 4>& corners) {
    glm::vec2 lo(toParent * glm::vec4(corners[0], 1.0f)), hi = lo;
    for (const glm::vec3& c : corners) {
      const glm::vec2 local(toParent * glm::vec4(c, 1.0f));
      lo = glm::min(lo, local);
      hi = glm::max(hi, local);
    }
    return Engine::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  };
  Engine::Rect mine = inParent(rectPose_.WorldCorners(*own));
  mine.y += base.y - current.y;
  const UIPushAway* highest = nullptr;
  float top = 0.0f;
  for (const auto& weak : pushers) {
    UIPushAway* pusher = weak.Get();
    const Engine::RectTransform* rect = pusher ? pusher->rectTransform.Get() : nullptr;
    if (!rect) continue;
    const Engine::Rect theirs = inParent(pusher->WorldCorners(*rect));
    const bool overlaps = theirs.x < mine.x + mine.width && mine.x < theirs.x + theirs.width &&
                          theirs.y < mine.y + mine.height && mine.y < theirs.y + theirs.height;
    if (!overlaps) continue;
    const float theirTop = theirs.y + theirs.height;
    if (!highest || theirTop > top) {
      highest = pusher;
      top = theirTop;
    }
  }
  if (!highest) {
    if (base != current) own->SetAnchoredPosition(base);
    return;
  }
  // The bottom edge goes above the pusher's top edge.
  glm::vec2 p = base;
  p.y += top + padding - mine.y;
  if (p != current) own->SetAnchoredPosition(p);
  _panelHeight = p.y;
}

}  // namespace Mirvel::UI
