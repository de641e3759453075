// PanelHandler: a floating tool window on its canvas. The user drags it by a
// handle (SetDragState/Drag), resizes it by a corner (Resize), puts it back
// at its default place with a double tap on the header (CountTap), and it
// folds open and shut with a 0.25 s animation (FoldOut; requests made while
// one runs wait their turn). It remembers size and place per orientation and
// pulls itself back on screen when a corner leaves it.
//
// The panel's anchors and pivot sit at its canvas's top-left corner. A
// static panel neither moves to its default place nor follows drags.
// Its subscription to the screen's layout changes lasts while it is active.
// Thread rules: main thread only.
#pragma once

#include <deque>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tween.h"
#include "frame/IPanelHandler.h"

namespace Mirvel::Engine {
class Node;
class RectTransform;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class BlurEnabler;

enum class positionEnum {
  Center = 0,
  LowerCenter = 1,
  UpperCenter = 2,
  LowerLeft = 3,
  MiddleLeft = 4,
  UpperLeft = 5,
  LowerRight = 6,
  MiddleRight = 7,
  UpperRight = 8,
};

class PanelHandler : public Engine::Component, public General::IPanelHandler {
 public:
  static constexpr float kFoldSeconds = 0.25f;
  static constexpr float kDoubleTapSeconds = 0.3f;
  static constexpr float kResizeStepSeconds = 0.05f;

  Engine::WeakPtr<BlurEnabler> blurEnabler;
  Engine::Event<> onDraggingStarted;
  Engine::WeakPtr<Engine::Node> canvasTransform;
  positionEnum defaultPosition = positionEnum::Center;
  glm::vec2 offset{0.0f, 0.0f};
  bool isDragging = false;
  bool isPortrait = false;
  bool isStatic = false;
  glm::vec2 landscapeDimensions{0.0f};
  glm::vec3 landscapePosition{0.0f};
  float minimumHeight = 0.0f;
  float minimumWidth = 0.0f;
  glm::vec2 mouseStartDragPosition{0.0f};
  int numberOfTaps = 0;
  float timeSinceLastTap = 0.0f;
  glm::vec2 portraitDimensions{0.0f};
  glm::vec3 portraitPosition{0.0f};
  Engine::WeakPtr<Engine::RectTransform> targetRectTransform;
  Engine::Event<> OnViewClosed;
  Engine::Event<> OnViewOpened;
  bool isOpen = false;
  bool isFoldingOut = false;
  float lastTimeSinceResize = 0.0f;

  Engine::Event<>& OnDraggingStarted() override { return onDraggingStarted; }

  void SetDragState(bool state);
  // Moves by the pointer's movement since the last step (not a static panel).
  void Drag();
  void Resize();
  void CountTap();
  void SaveSizeAndPosition();
  void FoldOut(bool state);
  // The canvas size: the screen in pixels over the canvas's scale; zero
  // without a canvas.
  glm::vec2 ScreenSize() const;

  void SetDefaultPosition();
  void CheckIfWindowOffScreen();
  void OnOrientationChanged();

  std::size_t QueuedFoldRequests() const { return foldOutQueue_.size(); }

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  glm::vec2 Pointer() const;
  glm::vec2 ScreenPixels() const;
  float Now() const;

  std::deque<bool> foldOutQueue_;
  Engine::EventToken dimensionsToken_;
  Engine::TweenHandle foldTween_;
};

}  // namespace Mirvel::UI
