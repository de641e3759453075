// PageSwiper: horizontal pages side by side under a content rectangle, one
// page as wide as the swiper's own rectangle; page i shows when the
// content's anchored x is -i * page width. A drag moves the content with
// the pointer; on release the swiper snaps to the next page when the drag
// travelled more than swipeThreshold of a page width towards it (exactly
// the threshold stays), else back to the page it started on, tweening the
// content's anchored x over snapDuration seconds (unscaled time).
//
// OnPageChanged(page) runs when the current page changes, at once when the
// snap is decided (the tween follows). The page count is the number of
// active children of the content. The drag handlers are public so that a
// list inside the pager can pass sideways drags on.
//
// A component of its node; a copy keeps the settings and references, not
// the listeners or the page. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"
#include "engine/RectTransform.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Engine {

class PageSwiper : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  PageSwiper() = default;
  PageSwiper(const PageSwiper& other)
      : Component(other),
        content(other.content),
        swipeThreshold(other.swipeThreshold),
        snapDuration(other.snapDuration),
        snapEase(other.snapEase) {}

  WeakPtr<RectTransform> content;
  // Fraction of a page width.
  float swipeThreshold = 0.2f;
  double snapDuration = 0.25;
  Ease snapEase = Ease::OutQuad;

  int CurrentPage() const { return currentPage_; }
  int PageCount() const;
  float PageWidth() const;
  bool IsSnapping() const;
  bool IsDragging() const { return dragging_; }
  // Clamped to the pages there are; without animation the content jumps.
  void GoToPage(int page, bool animate = true);

  WidgetEvent<int> OnPageChanged;

  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;

 protected:
  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool LocalX(glm::vec2 screen, float& x) const;
  void KillSnap();

  int currentPage_ = 0;
  bool dragging_ = false;
  int dragPointer_ = 0;
  float pressLocalX_ = 0;
  float contentStartX_ = 0;
  TweenHandle snap_;
};

}  // namespace Mirvel::Engine
