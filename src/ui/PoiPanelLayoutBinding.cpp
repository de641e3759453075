/*
 * Forwards the content side's layout calls to the controller on the same node. The controller is
 * looked up afresh on each call, so one added or removed later is noticed without any
 * registration. Calls with a completion either hand it to the controller or run it here.
 */
#include "ui/PoiPanelLayoutBinding.h"

#include <utility>

#include "engine/Node.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiScrollRect.h"

namespace Mirvel::UI {

PoiPanelLayoutController* PoiPanelLayoutBinding::Controller() const {
  return GetNode().GetComponent<PoiPanelLayoutController>();
}

Engine::RectTransform* PoiPanelLayoutBinding::Panel() const {
  auto* c = Controller();
  return c ? c->panel.Get() : nullptr;
}

Engine::RectTransform* PoiPanelLayoutBinding::CanvasRect() const {
  auto* c = Controller();
  return c ? c->canvas.Get() : nullptr;
}

Engine::RectTransform* PoiPanelLayoutBinding::NavBarContent() const {
  auto* c = Controller();
  return c ? c->navBarContent.Get() : nullptr;
}

Engine::RectTransform* PoiPanelLayoutBinding::ScrollContent() const {
  auto* c = Controller();
  PoiScrollRect* scroll = c ? c->scrollRect.Get() : nullptr;
  return scroll ? scroll->content.Get() : nullptr;
}

bool PoiPanelLayoutBinding::IsClosed() const {
  auto* c = Controller();
  return !c || c->isClosed;
}

bool PoiPanelLayoutBinding::IsAnimating() const {
  auto* c = Controller();
  return c && c->IsAnimating();
}

float PoiPanelLayoutBinding::GetLowerBound() {
  auto* c = Controller();
  return c ? c->GetLowerBound() : 0.0f;
}

void PoiPanelLayoutBinding::Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset,
                                 std::function<void()> onComplete) {
  // The completion is moved into the controller, so the return is needed: falling through would
  // test and call a moved-from function.
  if (auto* c = Controller()) return c->Show(navBarContentOnly, navBarUpperPartOnly, offset, std::move(onComplete));
  if (onComplete) onComplete();
}

void PoiPanelLayoutBinding::Hide(bool fully, std::function<void()> onComplete) {
  if (auto* c = Controller()) return c->Hide(fully, std::move(onComplete));
  if (onComplete) onComplete();
}

void PoiPanelLayoutBinding::Refresh(std::function<void()> onComplete) {
  if (auto* c = Controller()) return c->Refresh(std::move(onComplete));
  if (onComplete) onComplete();
}

void PoiPanelLayoutBinding::EnsureWithinBounds() {
  if (auto* c = Controller()) c->EnsureWithinBounds();
}

void PoiPanelLayoutBinding::OnPanelDragFromScrollRect(Engine::PointerEventData& eventData) {
  if (auto* c = Controller()) c->OnPanelDragFromScrollRect(eventData);
}

Engine::Event<>& PoiPanelLayoutBinding::OnPanelMoved() {
  auto* c = Controller();
  return c ? c->OnPanelMoved : noMoves_;
}

Engine::Event<>& PoiPanelLayoutBinding::OnPanelDragged() {
  auto* c = Controller();
  return c ? c->OnPanelDragged : noDrags_;
}

Engine::Event<>& PoiPanelLayoutBinding::OnDragHandleClicked() {
  auto* c = Controller();
  // The cast gives both arms of the conditional one type, so a reference to the controller's own
  // event comes back. Subscribing has a side effect: with a listener present, a handle click
  // raises the event instead of toggling the sheet.
  return c ? static_cast<Engine::Event<>&>(c->onDragHandleClickedEvent) : noClicks_;
}

}  // namespace Mirvel::UI
