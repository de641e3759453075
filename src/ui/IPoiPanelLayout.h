// IPoiPanelLayout: what a bottom sheet's content side (PoiBehaviourBase, its
// rows) needs of the sheet's layout controller: its rectangles, whether it
// is closed or animating, the closed height, the queued show and hide
// animations, the layout refresh routine and its events.
// PoiPanelLayoutBinding implements it for PoiPanelLayoutController; the
// binding sits on the same node as the content component, which finds it
// with GetComponent (tests put a fake there instead).
//
// Every callback passed here is called exactly once, on the main thread.
// Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/Event.h"

namespace Mirvel::Engine {
class RectTransform;
struct PointerEventData;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class IPoiPanelLayout {
 public:
  virtual ~IPoiPanelLayout() = default;

  // The moving rectangle; its anchored y is the sheet height.
  virtual Engine::RectTransform* Panel() const = 0;
  // The rectangle of the sheet's canvas.
  virtual Engine::RectTransform* CanvasRect() const = 0;
  // The navigation bar (rows under the handle) and the scroll list's content.
  virtual Engine::RectTransform* NavBarContent() const = 0;
  virtual Engine::RectTransform* ScrollContent() const = 0;

  virtual bool IsClosed() const = 0;
  virtual bool IsAnimating() const = 0;
  // The closed height.
  virtual float GetLowerBound() = 0;

  // Queued behind a running animation; onComplete may be empty.
  virtual void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset,
                    std::function<void()> onComplete) = 0;
  virtual void Hide(bool fully, std::function<void()> onComplete) = 0;
  // Re-measures the sheet once the UI layout pass is done, then calls onComplete.
  virtual void Refresh(std::function<void()> onComplete) = 0;
  // Snaps the sheet back between its bounds (after its content shrank).
  virtual void EnsureWithinBounds() {}
  // Drag routing of a drag step that arrived through the scroll list.
  virtual void OnPanelDragFromScrollRect(Engine::PointerEventData& eventData) = 0;

  // Raised whenever the sheet's height or measured size may have changed.
  virtual Engine::Event<>& OnPanelMoved() = 0;
  // Raised when the drag handle is clicked.
  virtual Engine::Event<>& OnDragHandleClicked() = 0;
  // Raised on every drag step that moved the sheet (the visitor's finger).
  virtual Engine::Event<>& OnPanelDragged() = 0;
};

}  // namespace Mirvel::UI
