// ContentUIDrag: lets the visitor drag a UI element of content around its
// canvas. While dragged the element lets the pointer through (so the drop
// target under it gets the drop) at `alphaOnDrag` opacity; it stays where it
// is dropped until a bound handler puts it back (Reset) or elsewhere.
// The start position, parent and opacity are taken when it wakes.
// Owner: its node (which carries a canvas group; one is added when missing).
// Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Canvas;
class CanvasGroup;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class ContentUIDrag : public Engine::Component,
                      public Engine::IPointerDownHandler,
                      public Engine::IPointerUpHandler,
                      public Engine::IBeginDragHandler,
                      public Engine::IDragHandler,
                      public Engine::IEndDragHandler {
 public:
  ContentUIDrag() = default;
  ContentUIDrag(const ContentUIDrag& other);

  bool dragIsEnable = true;
  // Its scale factor turns pointer pixels into UI units; none counts as 1.
  Engine::WeakPtr<Engine::Canvas> canvas;
  float alphaOnDrag = 1.0f;
  ContentUIEvent onPointerDown;
  ContentUIEvent onPointerUp;
  ContentUIEvent onStartDrag;
  ContentUIEvent onStopDrag;

  // Each needs dragIsEnable.
  void ResetPosition();
  void ResetParent();
  void ResetCanvasGroup();
  void Reset();
  // Keeps the element's world position.
  void SetParent(Engine::RectTransform* parent);
  void SetPosition(glm::vec2 anchoredPosition);

  void OnPointerDown(Engine::PointerEventData& data) override;
  void OnPointerUp(Engine::PointerEventData& data) override;
  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;

 protected:
  void Awake() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  Engine::RectTransform* Rect() const { return rect_.Get(); }

  Engine::WeakPtr<Engine::RectTransform> rect_;
  Engine::WeakPtr<Engine::CanvasGroup> group_;
  float startAlpha_ = 1.0f;
  glm::vec2 startPosition_{0.0f};
  Engine::WeakPtr<Engine::Node> startParent_;
};

}  // namespace Mirvel::Content
