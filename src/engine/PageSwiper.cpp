/*
 * Lets the user drag a row of equally wide pages sideways and settles on one of them. A drag
 * records where it began, moves the content along with the pointer, and on release picks a page by
 * the distance travelled. GoToPage then slides or jumps the content there and reports a change of
 * page. Only one pointer drags at a time, and a new drag or page request stops the slide in
 * progress.
 */
#include "engine/PageSwiper.h"

#include <algorithm>

#include "engine/EventSystem.h"
#include "engine/Node.h"
#include "engine/RectTransformUtility.h"
#include "engine/World.h"

namespace Mirvel::Engine {

void PageSwiper::Awake() { EventSystem::Of(GetWorld()); }

void PageSwiper::OnDisable() {
  dragging_ = false;
  KillSnap();
}

void PageSwiper::OnDestroy() { KillSnap(); }

void PageSwiper::KillSnap() {
  if (snap_.IsSet()) GetWorld().Tweens().Kill(snap_);
}

int PageSwiper::PageCount() const {
  RectTransform* c = content.Get();
  if (!c) return 0;
  // Inactive children take no page, so the count can change as children are switched on and off.
  int count = 0;
  for (Node* child : c->GetNode().Children())
    if (child->ActiveSelf()) ++count;
  return count;
}

float PageSwiper::PageWidth() const {
  auto* rect = GetNode().GetComponent<RectTransform>();
  return rect ? rect->Rect().width : 0.0f;
}

bool PageSwiper::IsSnapping() const { return GetWorld().Tweens().IsActive(snap_); }

bool PageSwiper::LocalX(glm::vec2 screen, float& x) const {
  auto* rect = GetNode().GetComponent<RectTransform>();
  glm::vec2 local;
  if (!rect || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screen, local)) return false;
  x = local.x;
  return true;
}

void PageSwiper::GoToPage(int page, bool animate) {
  RectTransform* c = content.Get();
  const int count = PageCount();
  if (!c || count == 0) return;
  page = std::clamp(page, 0, count - 1);
  KillSnap();
  // Pages lie side by side to the right, so page 2 at a width of 300 puts the content at x = -600.
  const float target = -static_cast<float>(page) * PageWidth();
  const glm::vec2 from = c->AnchoredPosition();
  if (animate && snapDuration > 0 && from.x != target) {
    // The slide runs over later frames, so it holds a weak handle and does nothing once the
    // content is gone.
    WeakPtr<RectTransform> weak = content;
    snap_ = GetWorld()
                .Tweens()
                .Float(from.x, target, snapDuration,
                       [weak](float x) {
                         if (RectTransform* rt = weak.Get()) rt->SetAnchoredPosition({x, rt->AnchoredPosition().y});
                       })
                .SetEase(snapEase)
                .SetTimeMode(TimeMode::Unscaled)
                .SetTarget(c->Anchor().Flag())
                .Handle();
  } else {
    c->SetAnchoredPosition({target, from.y});
  }
  // Raised when the page is chosen, not when the slide ends. Sliding back to the same page raises
  // nothing.
  if (page != currentPage_) {
    currentPage_ = page;
    OnPageChanged.Raise(page);
  }
}

void PageSwiper::OnBeginDrag(PointerEventData& data) {
  RectTransform* c = content.Get();
  if (!IsActiveAndEnabled() || !c) return;
  // Measured from the press, so movement made before the drag was recognized counts too.
  if (!LocalX(data.pressPosition, pressLocalX_)) return;
  KillSnap();
  contentStartX_ = c->AnchoredPosition().x;
  dragging_ = true;
  dragPointer_ = data.pointerId;
}

void PageSwiper::OnDrag(PointerEventData& data) {
  RectTransform* c = content.Get();
  float x;
  if (!dragging_ || data.pointerId != dragPointer_ || !c || !LocalX(data.position, x)) return;
  // Offset from the recorded start rather than added step by step, so rounding does not pile up.
  c->SetAnchoredPosition({contentStartX_ + (x - pressLocalX_), c->AnchoredPosition().y});
}

void PageSwiper::OnEndDrag(PointerEventData& data) {
  if (!dragging_ || data.pointerId != dragPointer_) return;
  dragging_ = false;
  // LocalX leaves x untouched when it fails, so the travel is then 0 and the current page slides
  // back.
  float x = pressLocalX_;
  LocalX(data.position, x);
  const float width = PageWidth();
  int page = currentPage_;
  if (width > 0) {
    // Dragging to the left brings the next page in.
    const float travelled = (pressLocalX_ - x) / width;
    // With a width of 300, going from x = 100 to 10 is 0.3 of a page, enough for a threshold of
    // 0.2. Travel equal to the threshold stays on the page, and GoToPage clamps a step past either
    // end.
    if (travelled > swipeThreshold)
      ++page;
    else if (travelled < -swipeThreshold)
      --page;
  }
  GoToPage(page, true);
}

}  // namespace Mirvel::Engine
