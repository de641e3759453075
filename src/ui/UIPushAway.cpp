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

Engine::Rect UIPushAway::ScreenRect(const Engine::RectTransform& rect) { return ExtentOf(pose_.WorldCorners(rect)); }

Engine::Rect UIPushAwayTarget::RectTransformToScreenSpace(const Engine::RectTransform& rect) {
  return ExtentOf(rect.GetWorldCorners());
}

void UIPushAwayTarget::Awake() {
  _originalPadding = padding;
  _originalYPosition = GetNode().Position().y;
  if (!_rectTransform) _rectTransform = Engine::MakeWeak(GetNode().GetComponent<Engine::RectTransform>());
  if (!_canvas) _canvas = Engine::MakeWeak(GetNode().GetComponentInParent<Engine::Canvas>(true));
}

void UIPushAwayTarget::LateUpdate() {
  Engine::Canvas* canvas = _canvas.Get();
  padding = _originalPadding * (canvas ? canvas->ScaleFactor() : 1.0f);
  Engine::Node& node = GetNode();
  auto putBack = [&] {
    if (dontForceToOriginalYPosition) return;
    glm::vec3 p = pose_.Position(node);
    // Where it already is: leave its pose (and its pose stamp) alone.
    if (p.y == _originalYPosition) return;
    p.y = _originalYPosition;
    node.SetPosition(p);
  };
  const auto& pushers = UIPushAway::ActivePushAways(GetWorld());
  putBack();
  if (pushers.empty()) return;
  Engine::RectTransform* own = _rectTransform.Get();
  if (!own) return;
  const Engine::Rect mine = ExtentOf(rectPose_.WorldCorners(*own));
  const UIPushAway* highest = nullptr;
  float top = 0.0f;
  for (const auto& weak : pushers) {
    UIPushAway* pusher = weak.Get();
    const Engine::RectTransform* rect = pusher ? pusher->rectTransform.Get() : nullptr;
    if (!rect) continue;
    const Engine::Rect theirs = pusher->ScreenRect(*rect);
    const bool overlaps = theirs.x < mine.x + mine.width && mine.x < theirs.x + theirs.width &&
                          theirs.y < mine.y + mine.height && mine.y < theirs.y + theirs.height;
    if (!overlaps) continue;
    const float theirTop = theirs.y + theirs.height;
    if (!highest || theirTop > top) {
      highest = pusher;
      top = theirTop;
    }
  }
  if (!highest) return;
  // The bottom edge goes above the pusher's top edge.
  glm::vec3 p = pose_.Position(node);
  const float bottomToPosition = p.y - mine.y;
  p.y = top + padding + bottomToPosition;
  node.SetPosition(p);
  _panelHeight = p.y;
}

}  // namespace Mirvel::UI
