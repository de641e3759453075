/*
 * Decides, for several widgets, which object a pointer gesture belongs to. The text field holds
 * back its press until release, when the scroll speed tells a tap from a scroll. The page menu
 * records finger positions, and SelectPageItem later uses them to choose, highlight and centre a
 * page. The two forwarding components pass begin, drag and end on to another handler: one decides
 * by direction when the drag begins, the other passes on each event it gets.
 */
#include "ui/ScrollWidgets.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/CanvasGroup.h"
#include "engine/ExecuteEvents.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PageSwiper.h"
#include "engine/RectTransformUtility.h"
#include "engine/Screen.h"
#include "engine/ScrollRect.h"
#include "engine/World.h"
#include "ui/PoiPanelLayoutController.h"

namespace Mirvel::UI {

// ------------------------------------------------------------ tap-to-focus field

void CustomTextInputField::Start() {
  InputField::Start();
  // A scroll view assigned beforehand is kept; otherwise the nearest one up the hierarchy is
  // taken.
  if (!parentScrollRect) parentScrollRect = Engine::MakeWeak(GetNode().GetComponentInParent<Engine::ScrollRect>(true));
}

// Deliberately does not call the base: the press would focus the field before it is known whether
// a scroll follows. OnPointerUp makes up for it.
void CustomTextInputField::OnPointerDown(Engine::PointerEventData&) {}

// While the drag lasts the field is not interactable, so a release that arrives before OnEndDrag
// is turned away by the check in OnPointerUp.
void CustomTextInputField::OnBeginDrag(Engine::PointerEventData&) { SetInteractable(false); }

void CustomTextInputField::OnEndDrag(Engine::PointerEventData&) { SetInteractable(true); }

void CustomTextInputField::OnPointerUp(Engine::PointerEventData& data) {
  // Outside a scroll view there is no velocity: a tap always focuses.
  const Engine::ScrollRect* scroller = parentScrollRect.Get();
  const float speed = scroller ? glm::length(scroller->Velocity()) : 0.0f;
  if (speed >= kStillVelocity || !Interactable()) return;
  // Replays the press withheld earlier, then the release, so the base class sees a complete tap in
  // its usual order.
  InputField::OnPointerDown(data);
  InputField::OnPointerUp(data);
}

// ------------------------------------------------------------ page menu

namespace {

// Where a node stands on the screen, in pixels: its world x is that only on
// an overlay canvas.
float ScreenX(const Engine::Node& node) {
  glm::vec2 at(0.0f);
  if (Engine::RectTransformUtility::WorldToScreenPoint(node, node.Position(), at)) return at.x;
  return node.Position().x;
}

// Screen pixels per world unit along x at the node.
float PixelsPerUnit(const Engine::Node& node) {
  // Projects the node's position and a point one world unit to its right; if they land at x 100
  // and 102, the scale is 2. The fallback of 1 also covers equal results, since callers divide by
  // this value.
  glm::vec2 a(0.0f), b(0.0f);
  if (!Engine::RectTransformUtility::WorldToScreenPoint(node, node.Position(), a) ||
      !Engine::RectTransformUtility::WorldToScreenPoint(node, node.Position() + glm::vec3(1, 0, 0), b) || b.x == a.x)
    return 1.0f;
  return b.x - a.x;
}

}  // namespace

// Finds the node's canvas group on first use, adding one if there is none, and caches it for later
// calls. A page whose node is gone is left alone.
void HorizontalScrollMenu::Page::SetAlpha(float alpha) {
  Engine::Node* node = selectionTransform.Get();
  if (!node) return;
  Engine::CanvasGroup* group = _canvasGroup.Get();
  if (!group) {
    group = node->GetComponent<Engine::CanvasGroup>();
    if (!group) group = node->AddComponent<Engine::CanvasGroup>();
    _canvasGroup = Engine::MakeWeak(group);
  }
  group->SetAlpha(alpha);
}

void HorizontalScrollMenu::Start() {
  if (runDeselectEventAtStart)
    for (Page& page : pages) page.onDeselectEvent->Raise();
}

// Both positions start equal, so a release without any drag measures a distance of zero and counts
// as a tap.
void HorizontalScrollMenu::OnFingerDown(glm::vec2 position) {
  _startingMousePosition = position;
  _lastMousePosition = position;
}

void HorizontalScrollMenu::OnFingerDrag(glm::vec2 position) {
  // The finger is followed even when the strip stays put, so that a swipe
  // over a fixed strip is still told from a tap.
  if (enableScrolling) {
    glm::vec3 p = GetNode().Position();
    // The finger moves in pixels and the node in world units: 30 pixels at 2 pixels per unit shift
    // the strip by 15.
    p.x += (position.x - _lastMousePosition.x) / PixelsPerUnit(GetNode());
    GetNode().SetPosition(p);
  }
  _lastMousePosition = position;
}

// Resets the look of all pages, settles on one, highlights it, starts the centring move and raises
// events if the selection changed. False means no page was selected.
bool HorizontalScrollMenu::SelectPageItem(int index) {
  // During the centring move the page positions are still changing, so a choice by distance would
  // depend on the moment of the call.
  if (_isTweening) return false;
  if (index < -1 || index >= static_cast<int>(pages.size())) {
    Engine::Log::Error("HorizontalScrollMenu on \"" + GetNode().Name() + "\": page " + std::to_string(index) +
                       " does not exist (it has " + std::to_string(pages.size()) + "); pass -1 or a page's index.");
    return false;
  }
  // Dimming all pages first means the previous selection needs no separate reset.
  for (Page& page : pages) {
    page.SetAlpha(deselectedOpacity);
    if (Engine::Node* n = page.selectionTransform.Get()) n->SetLocalScale(glm::vec3(0.9f));
  }
  // An empty strip gets this far with index -1, which passes the range check.
  if (pages.empty()) return false;
  const float screenCentre = static_cast<float>(Engine::Screen::Of(GetWorld()).Width()) * 0.5f;
  int chosen = index;
  if (index == -1) {
    // This compares only the first and last positions: down at x 100 and last at 103 is 3 pixels,
    // a tap, so the page nearest x 103 is sought.
    const bool tap = glm::length(_lastMousePosition - _startingMousePosition) < kTapPixels;
    const float reference = tap ? _lastMousePosition.x : screenCentre;
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
      const Engine::Node* n = pages[i].selectionTransform.Get();
      if (!n) continue;
      const float distance = std::abs(ScreenX(*n) - reference);
      // The strict comparison lets the earlier page win a tie.
      if (distance < best) {
        best = distance;
        chosen = i;
      }
    }
    // Still -1 when no page has a live node.
    if (chosen < 0) return false;
  }
  Page& page = pages[chosen];
  page.SetAlpha(1.0f);
  Engine::Node* selected = page.selectionTransform.Get();
  if (selected) selected->SetLocalScale(glm::vec3(1.0f));
  if (enableScrolling && selected) {
    _isTweening = true;
    // With the centre at 500, the page at 700 and 2 pixels per unit, the strip moves by -100
    // units. Moving the strip carries the page to the centre.
    const glm::vec3 to =
        GetNode().Position() + glm::vec3((screenCentre - ScreenX(*selected)) / PixelsPerUnit(*selected), 0, 0);
    GetWorld().Tweens().Move(GetNode(), to, kCentreSeconds).OnComplete([this] { _isTweening = false; }).SetTarget(
        Anchor().Flag());
  }
  // Selecting the current page again still highlights and centres it, but raises nothing.
  if (chosen != currentlySelectedPage) {
    if (currentlySelectedPage >= 0 && currentlySelectedPage < static_cast<int>(pages.size()))
      pages[currentlySelectedPage].onDeselectEvent->Raise();
    // Set between the events: deselect handlers still read the old index, while select and
    // page-change handlers read the new one.
    currentlySelectedPage = chosen;
    page.onSelectEvent->Raise();
    OnPageChanged.Raise();
  }
  return true;
}

// ------------------------------------------------------------ cross-direction drags
// The event system gives the drag to the own scroll view beside this
// component; a drag for the other one switches the own scroll view off for
// its length.

void PassScrollEventToParentScrollRect::Awake() {
  _myScrollRect = Engine::MakeWeak(GetNode().GetComponent<Engine::ScrollRect>());
  const Engine::ScrollRect* mine = _myScrollRect.Get();
  if (!mine) return;
  // The other view takes the direction this one lacks: a vertical list gives away horizontal
  // drags.
  scrollOtherHorizontally = mine->vertical;
  const Engine::ScrollRect* other = otherScrollRect.Get();
  if (mine->vertical && mine->horizontal)
    Engine::Log::Warning(
        "You have added the PassScrollEventToParentScrollRect to a scroll view that already has both directions selected");
  else if (mine->vertical && other && !otherPageSwiper && !other->horizontal)
    Engine::Log::Warning("The other scroll rect doesn't support scrolling horizontally");
  else if (mine->horizontal && other && !other->vertical)
    Engine::Log::Warning("The other scroll rect doesnt support scrolling vertically");
  if (!other && searchForPageSwiperUpHierarchy && !otherPageSwiper)
    if (Engine::Node* parent = GetNode().Parent())
      otherPageSwiper = Engine::MakeWeak(parent->GetComponentInParent<Engine::PageSwiper>(true));
}

// Presents the receiver through its three drag interfaces, so one lambda serves both receiver
// types. A live scroll view takes precedence over the page swiper; with neither, the event is
// dropped.
template <class Fn>
void PassScrollEventToParentScrollRect::PassOn(Engine::PointerEventData& data, Fn fn) {
  if (Engine::ScrollRect* other = otherScrollRect.Get())
    fn(static_cast<Engine::IBeginDragHandler*>(other), static_cast<Engine::IDragHandler*>(other),
       static_cast<Engine::IEndDragHandler*>(other), data);
  else if (Engine::PageSwiper* swiper = otherPageSwiper.Get())
    fn(static_cast<Engine::IBeginDragHandler*>(swiper), static_cast<Engine::IDragHandler*>(swiper),
       static_cast<Engine::IEndDragHandler*>(swiper), data);
}

void PassScrollEventToParentScrollRect::OnBeginDrag(Engine::PointerEventData& data) {
  // Measured from the press point, not from the last event. For a vertical list, (30, 10) goes to
  // the other view and (10, 30) stays; an exact diagonal also stays.
  const glm::vec2 d = data.position - data.pressPosition;
  const bool mostlyHorizontal = std::abs(d.x) > std::abs(d.y);
  const bool mostlyVertical = std::abs(d.x) < std::abs(d.y);
  Engine::ScrollRect* mine = _myScrollRect.Get();
  if ((scrollOtherHorizontally && mostlyHorizontal) || (!scrollOtherHorizontally && mostlyVertical)) {
    // The choice holds for the whole drag: OnDrag and OnEndDrag follow this flag and do not look
    // at the direction again.
    scrollOther = true;
    if (mine) mine->SetEnabled(false);
    PassOn(data, [](auto* begin, auto*, auto*, Engine::PointerEventData& e) { begin->OnBeginDrag(e); });
  }
}

void PassScrollEventToParentScrollRect::OnDrag(Engine::PointerEventData& data) {
  if (scrollOther) PassOn(data, [](auto*, auto* drag, auto*, Engine::PointerEventData& e) { drag->OnDrag(e); });
}

void PassScrollEventToParentScrollRect::OnEndDrag(Engine::PointerEventData& data) {
  if (scrollOther) {
    scrollOther = false;
    // Restores the own view even if the receiver has gone in the meantime.
    if (Engine::ScrollRect* mine = _myScrollRect.Get()) mine->SetEnabled(true);
    PassOn(data, [](auto*, auto*, auto* end, Engine::PointerEventData& e) { end->OnEndDrag(e); });
  }
}

// ------------------------------------------------------------ drags on inputs

void PassInputScrollEvent::Start() {
  // The search starts at the parent node, and only when no scroll view was assigned.
  if (!parentScrollRect)
    if (Engine::Node* parent = GetNode().Parent())
      parentScrollRect = Engine::MakeWeak(parent->GetComponentInParent<Engine::ScrollRect>(true));
  if (!poiPanelLayoutController)
    poiPanelLayoutController = Engine::MakeWeak(GetNode().GetComponentInParent<PoiPanelLayoutController>(true));
}

// The member pointer selects both the handler interface and the call, so begin, drag and end share
// this routing. A live scroll view ends it; the sheet is tried only without one.
template <class H>
void PassInputScrollEvent::Pass(Engine::PointerEventData& data, void (H::*method)(Engine::PointerEventData&)) {
  if (Engine::ScrollRect* scroller = parentScrollRect.Get()) {
    // The scroll view and every other handler of this kind beside it.
    Engine::ExecuteEvents::Execute(&scroller->GetNode(), data, method);
    return;
  }
  // The sheet gets this same call for all three phases.
  if (PoiPanelLayoutController* sheet = poiPanelLayoutController.Get()) sheet->OnPanelDragFromScrollRect(data);
}

void PassInputScrollEvent::OnBeginDrag(Engine::PointerEventData& data) { Pass(data, &Engine::IBeginDragHandler::OnBeginDrag); }
void PassInputScrollEvent::OnDrag(Engine::PointerEventData& data) { Pass(data, &Engine::IDragHandler::OnDrag); }
void PassInputScrollEvent::OnEndDrag(Engine::PointerEventData& data) { Pass(data, &Engine::IEndDragHandler::OnEndDrag); }

}  // namespace Mirvel::UI
