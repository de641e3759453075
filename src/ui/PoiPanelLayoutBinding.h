// PoiPanelLayoutBinding: presents the sheet's PoiPanelLayoutController to
// the content side as an IPoiPanelLayout. Add it to the sheet's root node
// next to the controller, before the content component (which finds the
// first IPoiPanelLayout on its node when it wakes).
//
// Holds no state of its own: every call reads the controller on the same
// node; without one the rectangles read as none, the sheet counts as closed
// and not animating, and Show, Hide and Refresh call their completion at once.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "ui/IPoiPanelLayout.h"

namespace Mirvel::UI {

class PoiPanelLayoutController;

class PoiPanelLayoutBinding : public Engine::Component, public IPoiPanelLayout {
 public:
  Engine::RectTransform* Panel() const override;
  Engine::RectTransform* CanvasRect() const override;
  Engine::RectTransform* NavBarContent() const override;
  Engine::RectTransform* ScrollContent() const override;
  bool IsClosed() const override;
  bool IsAnimating() const override;
  float GetLowerBound() override;
  void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset,
            std::function<void()> onComplete) override;
  void Hide(bool fully, std::function<void()> onComplete) override;
  void Refresh(std::function<void()> onComplete) override;
  void EnsureWithinBounds() override;
  void OnPanelDragFromScrollRect(Engine::PointerEventData& eventData) override;
  Engine::Event<>& OnPanelMoved() override;
  Engine::Event<>& OnDragHandleClicked() override;
  Engine::Event<>& OnPanelDragged() override;

 private:
  PoiPanelLayoutController* Controller() const;
  // Stand-ins while there is no controller, so subscribers have an event to hold.
  Engine::Event<> noMoves_;
  Engine::Event<> noClicks_;
  Engine::Event<> noDrags_;
};

}  // namespace Mirvel::UI
