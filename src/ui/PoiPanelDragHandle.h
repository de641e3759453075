// PoiPanelDragHandle: lets a finger drag the bottom sheet by the node it sits
// on (the sheet's handle): every drag step moves the sheet, and the end of
// the drag releases it (snap, fling or hide, as the sheet decides).
// Owner: its node, under the sheet's root. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class PoiPanelLayoutController;

class PoiPanelDragHandle : public Engine::Component,
                           public Engine::IBeginDragHandler,
                           public Engine::IDragHandler,
                           public Engine::IEndDragHandler {
 public:
  // Found among the parents when none is set.
  Engine::WeakPtr<PoiPanelLayoutController> sheet;

  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;

 private:
  PoiPanelLayoutController* Sheet();
};

}  // namespace Mirvel::UI
