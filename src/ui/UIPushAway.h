// UIPushAway and UIPushAwayTarget: interface elements that push a target
// element upward while they overlap it. A push-away element is on the
// world's shared list while it is active (and visible); after every frame's
// updates the target goes back to its initial anchored height and, when an
// active push-away overlaps it, moves its bottom edge above the highest one's
// top edge by the padding (set in canvas units; `padding` holds it in the
// parent's units). The target needs a RectTransform; it moves by its
// anchored position, so it works on overlay and camera canvases alike.
// Thread rules: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/PoseMemo.h"
#include "engine/Rect.h"

namespace Mirvel::Engine {
class Canvas;
class RectTransform;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class UIPushAway : public Engine::Component {
 public:
  // The world's active push-away elements.
  static std::vector<Engine::WeakPtr<UIPushAway>>& ActivePushAways(Engine::World& world);

  Engine::WeakPtr<Engine::RectTransform> rectTransform;

  // The renderer's visibility callbacks: an invisible element pushes nothing.
  void OnBecameVisible();
  void OnBecameInvisible();

  // The world corners of `rectTransform` (kept while it stays put).
  const std::array<glm::vec3, 4>& WorldCorners(const Engine::RectTransform& rect);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Join();
  void Leave();

  Engine::PoseMemo pose_;
};

class UIPushAwayTarget : public Engine::Component {
 public:
  float padding = 50.0f;
  float _originalPadding = 50.0f;
  float _originalYPosition = 0.0f;
  Engine::WeakPtr<Engine::RectTransform> _rectTransform;
  Engine::WeakPtr<Engine::Canvas> _canvas;
  bool dontForceToOriginalYPosition = false;
  float _panelHeight = 0.0f;

  // The world-space rectangle the element covers.
  static Engine::Rect RectTransformToScreenSpace(const Engine::RectTransform& rect);

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  // An idle screen asks for the same corners every frame.
  Engine::PoseMemo rectPose_;
  // The parent's world-to-local pose and the padding in its units, kept
  // while neither the parent's nor the canvas's pose changed.
  glm::mat4 toParent_{1.0f};
  bool spaceKnown_ = false;
  std::uint64_t parentStampSeen_ = 0;
  std::uint64_t canvasStampSeen_ = 0;
  std::uint64_t parentSeen_ = 0;
  float paddingSeen_ = 0.0f;
};

}  // namespace Mirvel::UI
