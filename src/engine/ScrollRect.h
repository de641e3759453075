// ScrollRect: a scroll view. Its content rectangle moves inside a viewport
// (the viewport rectangle, else its own) when dragged or wheeled, along the
// axes that are switched on.
//
// Movement types: Unrestricted (the content goes anywhere), Elastic (it may
// be dragged past an edge with growing resistance and springs back over
// about `elasticity` seconds), Clamped (it never shows space beyond its
// edges). With inertia a released content keeps its velocity (canvas units
// per second), which decays by decelerationRate per second:
// v(t) = v0 * decelerationRate^t, and stops below 1 unit per second.
//
// Time: everything moves in LateUpdate on the world clock's unscaled delta,
// so it is the same for the same frames, and follows the EventSystem's drag
// of the same frame. OnValueChanged(normalizedPosition) runs in LateUpdate
// when the content, its size or the viewport moved since the last one.
// normalizedPosition is (0, 0) at the bottom-left of the content and (1, 1)
// at its top-right; a content not larger than the viewport reads 0 or 1.
//
// The drag handlers are public so that other components can pass drags on
// (a list inside a pager); a disabled scroll view gets no drags from the
// EventSystem. A component of its node; a copy keeps the settings and the
// references, not the listeners or the motion. Thread rules: main thread only.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"
#include "engine/RectTransform.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Engine {

enum class ScrollMovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  ScrollRect() = default;
  ScrollRect(const ScrollRect& other);

  WeakPtr<RectTransform> content;
  WeakPtr<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  ScrollMovementType movementType = ScrollMovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  // Canvas units per wheel notch (120 raw wheel units).
  float scrollSensitivity = 30.0f;

  glm::vec2 Velocity() const { return velocity_; }
  void SetVelocity(glm::vec2 v) { velocity_ = v; }
  void StopMovement() { velocity_ = glm::vec2(0.0f); }
  bool IsDragging() const { return dragging_; }

  glm::vec2 NormalizedPosition();
  void SetNormalizedPosition(glm::vec2 value);
  float HorizontalNormalizedPosition();
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  float VerticalNormalizedPosition();
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

  WidgetEvent<glm::vec2> OnValueChanged;

  void OnInitializePotentialDrag(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;

  // The viewport rectangle used (viewport, else the own one), or nullptr.
  RectTransform* ViewRect() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  struct Bounds {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 Size() const { return max - min; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };

  void UpdateBounds();
  Bounds ContentBoundsInView() const;
  glm::vec2 CalculateOffset(glm::vec2 delta) const;
  void SetContentAnchoredPosition(glm::vec2 position);
  void SetNormalizedPosition(float value, int axis);
  void UpdatePrevData();
  static float RubberDelta(float overStretching, float viewSize);

  Bounds viewBounds_;
  Bounds contentBounds_;
  Bounds prevViewBounds_;
  Bounds prevContentBounds_;
  glm::vec2 prevPosition_{0.0f};
  bool hasPrev_ = false;
  glm::vec2 velocity_{0.0f};
  bool dragging_ = false;
  int dragPointer_ = 0;
  glm::vec2 pointerStartLocal_{0.0f};
  glm::vec2 contentStartPosition_{0.0f};
  // The own rectangle, when no viewport is set (looked up again once gone).
  mutable WeakPtr<RectTransform> ownRect_;
  // The content's bounds in the view as last measured, kept while neither
  // rectangle's node moved (pose stamps) and the content's rectangle is the
  // same: an idle list measures the same corners every frame.
  struct ContentMemo {
    WeakPtr<RectTransform> view, content;
    std::uint64_t viewStamp = 0, contentStamp = 0;
    Engine::Rect contentRect{};
    Bounds bounds;
  };
  ContentMemo contentMemo_;
};

}  // namespace Mirvel::Engine
