/*
 * Moves, resizes, folds and restores a floating panel through its RectTransform. Start seeds the
 * size of both orientations and places the panel; drags and resizes then work in pointer steps
 * from mouseStartDragPosition, and SaveSizeAndPosition records the result for the current
 * orientation. Update watches the screen's shape, and on a flip it restores the recorded layout
 * before CheckIfWindowOffScreen corrects it. Corners are compared in screen pixels, while anchored
 * positions are computed in the canvas units of ScreenSize. Folding runs separately, as a tween
 * with a queue of requests.
 */
#include "ui/PanelHandler.h"

#include <algorithm>
#include <cmath>

#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/InputHelpers.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

float PanelHandler::Now() const { return static_cast<float>(GetWorld().GetClock().Time()); }

glm::vec2 PanelHandler::Pointer() const { return Helpers::InputHelpers::GetMouseOrTouchPosition(); }

glm::vec2 PanelHandler::ScreenPixels() const {
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  return {static_cast<float>(screen.Width()), static_cast<float>(screen.Height())};
}

// Converts pixels to canvas units: 1080 pixels at a canvas scale of 2 give 540. A zero scale
// returns zero instead of being divided by.
glm::vec2 PanelHandler::ScreenSize() const {
  Engine::Node* canvas = canvasTransform.Get();
  if (!canvas) return {0.0f, 0.0f};
  const glm::vec3 scale = canvas->LocalScale();
  if (scale.x == 0.0f || scale.y == 0.0f) return {0.0f, 0.0f};
  const glm::vec2 pixels = ScreenPixels();
  return {pixels.x / scale.x, pixels.y / scale.y};
}

void PanelHandler::Awake() {
  if (canvasTransform) return;
  Engine::Node* parent = GetNode().Parent();
  if (Engine::Canvas* canvas = parent ? parent->GetComponentInParent<Engine::Canvas>(true) : nullptr)
    canvasTransform = canvas->GetNode().Weak();
}

void PanelHandler::Start() {
  if (!targetRectTransform) targetRectTransform = Engine::MakeWeak(GetNode().GetComponent<Engine::RectTransform>());
  if (Engine::RectTransform* rect = targetRectTransform.Get()) {
    // Both orientations start with the current size, while the positions stay zero, which
    // OnOrientationChanged reads as not yet saved.
    portraitDimensions = rect->SizeDelta();
    landscapeDimensions = rect->SizeDelta();
  }
  const glm::vec2 pixels = ScreenPixels();
  isPortrait = pixels.x < pixels.y;
  if (!isStatic) SetDefaultPosition();
}

void PanelHandler::OnEnable() {
  dimensionsToken_.Remove();
  if (auto* detector = DetectDeviceOrientationChange::Instance())
    dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([this] { CheckIfWindowOffScreen(); });
  // The screen may have changed while the panel was not subscribed, so its corners are checked at
  // once.
  CheckIfWindowOffScreen();
}

void PanelHandler::OnDisable() { dimensionsToken_.Remove(); }

void PanelHandler::OnDestroy() {
  dimensionsToken_.Remove();
  // The tween's completion handler captures this as a raw pointer, so it must not run after the
  // panel is gone.
  GetWorld().Tweens().Kill(foldTween_);
}

void PanelHandler::Update() {
  const glm::vec2 pixels = ScreenPixels();
  bool flipped = false;
  // A square screen matches neither branch and keeps the last orientation. The flag is set before
  // OnOrientationChanged, which picks the record by it.
  if (pixels.x < pixels.y && !isPortrait) {
    isPortrait = true;
    flipped = true;
  } else if (pixels.x > pixels.y && isPortrait) {
    isPortrait = false;
    flipped = true;
  }
  if (!flipped) return;
  OnOrientationChanged();
  CheckIfWindowOffScreen();
}

void PanelHandler::OnOrientationChanged() {
  Engine::RectTransform* rect = targetRectTransform.Get();
  // A panel being dragged keeps its size and place, so it does not jump away under the finger.
  if (isDragging || !rect) return;
  glm::vec2& size = isPortrait ? portraitDimensions : landscapeDimensions;
  glm::vec3& place = isPortrait ? portraitPosition : landscapePosition;
  if (size == glm::vec2(0.0f)) return;
  rect->SetSizeDelta(size);
  if (isStatic) return;
  // Saved places are node positions, not anchored ones, so they go back through SetPosition.
  if (place != glm::vec3(0.0f)) {
    rect->GetNode().SetPosition(place);
  } else {
    SetDefaultPosition();
    size = rect->SizeDelta();
  }
}

void PanelHandler::SetDefaultPosition() {
  Engine::RectTransform* rect = targetRectTransform.Get();
  if (isStatic || !rect) return;
  const glm::vec2 canvas = ScreenSize();
  const float W = canvas.x, H = canvas.y;
  const float w = rect->SizeDelta().x, h = rect->SizeDelta().y;
  // Positions count from the canvas's top-left corner with y negative downwards, leaving a 1%
  // margin at the edges. For a 1000 by 500 canvas and a 200 by 100 panel, left is 10, right 790,
  // centreX 400, middleY -200, lower -395 and upper -5.
  const float centreX = (W - w) * 0.5f, left = 0.01f * W, right = 0.99f * W - w;
  const float middleY = (H - h) * -0.5f, lower = h - 0.99f * H, upper = -0.01f * H;
  glm::vec2 p = rect->AnchoredPosition();
  switch (defaultPosition) {
    case positionEnum::Center: p = {centreX, middleY}; break;
    case positionEnum::LowerCenter: p = {centreX, lower}; break;
    case positionEnum::UpperCenter: p = {centreX, upper}; break;
    case positionEnum::LowerLeft: p = {left, lower}; break;
    case positionEnum::MiddleLeft: p = {left, middleY}; break;
    case positionEnum::UpperLeft: p = {left, upper}; break;
    case positionEnum::LowerRight: p = {right, lower}; break;
    case positionEnum::MiddleRight: p = {right, middleY}; break;
    case positionEnum::UpperRight: p = {right, upper}; break;
  }
  rect->SetAnchoredPosition(p + offset);
}

void PanelHandler::CheckIfWindowOffScreen() {
  Engine::RectTransform* rect = targetRectTransform.Get();
  if (isStatic || !rect) return;
  // The offset shifts the limit only on a side the default position is tied to; a centred axis
  // keeps the plain 1% margin.
  float left = 0, right = 0, bottom = 0, top = 0;
  switch (defaultPosition) {
    case positionEnum::LowerLeft: case positionEnum::MiddleLeft: case positionEnum::UpperLeft:
      left = offset.x; break;
    case positionEnum::LowerRight: case positionEnum::MiddleRight: case positionEnum::UpperRight:
      right = offset.x; break;
    default: break;
  }
  switch (defaultPosition) {
    case positionEnum::LowerCenter: case positionEnum::LowerLeft: case positionEnum::LowerRight:
      bottom = offset.y; break;
    case positionEnum::UpperCenter: case positionEnum::UpperLeft: case positionEnum::UpperRight:
      top = offset.y; break;
    default: break;
  }
  const auto corners = rect->GetWorldCorners();
  const glm::vec2 S = ScreenPixels();
  const glm::vec2 canvas = ScreenSize();
  const float W = canvas.x, H = canvas.y;
  // The corners were measured once before the loop, but position and size are read anew for each,
  // so corrections made for one corner carry over to the next.
  for (const glm::vec3& corner : corners) {
    glm::vec2 a = rect->AnchoredPosition();
    glm::vec2 size = rect->SizeDelta();
    if (corner.x < left + 0.01f * S.x) a.x = left + 0.01f * W;
    if (corner.x > right + 0.99f * S.x) {
      if (size.x > minimumWidth && std::abs(right) < 0.01f)
        size.x = std::max(minimumWidth, 0.99f * size.x - right - (size.x - (W - a.x)));
      else
        a.x = 0.99f * W - right - size.x;
    }
    if (corner.y < bottom + 0.01f * S.y) {
      // With no bottom offset, a panel taller than the minimum is shortened instead of moved: with
      // H 500 and a.y -300, a height of 300 becomes 195, which ends at -495. At a.y -480 with a
      // minimum of 100, the result of 15 is raised to 100, and the second bottom corner then moves
      // the panel up to -395.
      if (size.y > minimumHeight && std::abs(bottom) < 0.01f)
        size.y = std::max(minimumHeight, 0.99f * H - bottom + a.y);
      else
        a.y = size.y - (0.99f * H - bottom);
    }
    if (corner.y > top + 0.99f * S.y) a.y = top - 0.01f * H;
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(a);
  }
}

void PanelHandler::SetDragState(bool state) {
  isDragging = state;
  if (state) {
    mouseStartDragPosition = Pointer();
    onDraggingStarted.Raise();
  } else {
    CheckIfWindowOffScreen();
  }
}

void PanelHandler::Drag() {
  const glm::vec2 pointer = Pointer();
  Engine::RectTransform* rect = targetRectTransform.Get();
  if (!isStatic && rect) {
    const glm::vec2 moved = pointer - mouseStartDragPosition;
    rect->GetNode().SetPosition(rect->GetNode().Position() + glm::vec3(moved.x, moved.y, 0.0f));
  }
  // Advances for a static panel too; each call applies only the step since the last one.
  mouseStartDragPosition = pointer;
}

void PanelHandler::Resize() {
  Engine::RectTransform* rect = targetRectTransform.Get();
  // Returning early leaves mouseStartDragPosition alone, so skipped movement is added to the next
  // accepted step: 3 and then 4 pixels arrive as 7.
  if (!rect || Now() - lastTimeSinceResize < kResizeStepSeconds) return;
  const glm::vec2 pointer = Pointer();
  const glm::vec2 moved = pointer - mouseStartDragPosition;
  glm::vec2 size = rect->SizeDelta();
  // At the minimum width only a widening movement counts; the max below catches a single step that
  // would go under the minimum.
  if (size.x > minimumWidth || moved.x > 0.0f) size.x += moved.x;
  // Screen y grows upward: a downward movement is a negative y step.
  if (size.y > minimumHeight || moved.y < 0.0f) size.y -= moved.y;
  size.x = std::max(size.x, minimumWidth);
  size.y = std::max(size.y, minimumHeight);
  rect->SetSizeDelta(size);
  mouseStartDragPosition = pointer;
  // Holds the time of the last accepted step, not a duration.
  lastTimeSinceResize = Now();
}

void PanelHandler::CountTap() {
  ++numberOfTaps;
  const float now = Now();
  // Once two taps are counted, only the gap to the previous one decides: taps at 0.0, 1.0 and 1.2
  // s reset the panel on the third. Clearing the count keeps one more quick tap from triggering
  // again by itself.
  if (numberOfTaps >= 2 && now - timeSinceLastTap < kDoubleTapSeconds) {
    SetDefaultPosition();
    SaveSizeAndPosition();
    numberOfTaps = 0;
  }
  timeSinceLastTap = now;
}

void PanelHandler::SaveSizeAndPosition() {
  Engine::RectTransform* rect = targetRectTransform.Get();
  if (!rect) return;
  const glm::vec2 pixels = ScreenPixels();
  // Reads the screen itself instead of isPortrait, which lags behind a rotation until the next
  // Update. A square screen is recorded as landscape.
  if (pixels.x < pixels.y) {
    portraitDimensions = rect->SizeDelta();
    portraitPosition = rect->GetNode().Position();
  } else {
    landscapeDimensions = rect->SizeDelta();
    landscapePosition = rect->GetNode().Position();
  }
}

void PanelHandler::FoldOut(bool state) {
  if (isFoldingOut) {
    foldOutQueue_.push_back(state);
    return;
  }
  isFoldingOut = true;
  Engine::Node& node = GetNode();
  if (state && !node.ActiveSelf()) {
    node.SetActive(true);
    const glm::vec3 s = node.LocalScale();
    // An inactive panel is flattened first so that it grows from zero height; one that is already
    // active starts from its present scale.
    node.SetLocalScale({s.x, 0.0f, s.z});
  }
  const glm::vec3 to = state ? glm::vec3(1.0f) : glm::vec3(1.0f, 0.0f, 1.0f);
  // The tween belongs to the world, not to the node: a panel folded shut is
  // inactive and must still hear the end of its animation.
  foldTween_ = GetWorld()
                   .Tweens()
                   .ScaleLocal(node, to, kFoldSeconds)
                   .SetTarget(Anchor().Flag())
                   .OnComplete([this, state] {
                     GetNode().SetActive(state);
                     isOpen = state;
                     (state ? OnViewOpened : OnViewClosed).Raise();
                     // Cleared only after the event, so a FoldOut call made by a listener is
                     // queued. It must be clear before FoldOut(next), which would otherwise queue
                     // the request again.
                     isFoldingOut = false;
                     if (!foldOutQueue_.empty()) {
                       const bool next = foldOutQueue_.front();
                       foldOutQueue_.pop_front();
                       FoldOut(next);
                     }
                   })
                   .Handle();
}

}  // namespace Mirvel::UI
