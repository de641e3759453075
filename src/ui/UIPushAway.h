// UIPushAway and UIPushAwayTarget: interface elements that push a target
// element upward while they overlap it. A push-away element is on the
// world's shared list while it is active (and visible); after every frame's
// updates the target goes back to its initial height and, when an active
// push-away overlaps it, moves its bottom edge above the highest one's top
// edge by `padding` (canvas units, scaled by the canvas).
// Thread rules: main thread only.
#pragma once

#include <vector>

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

  // The world-space rectangle `rectTransform` covers (kept while it stays put).
  Engine::Rect ScreenRect(const Engine::RectTransform& rect);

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
  // An idle screen asks for the same poses every frame.
  Engine::PoseMemo pose_, rectPose_;
};

}  // namespace Mirvel::UI
