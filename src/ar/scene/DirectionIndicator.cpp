/*
 * Keeps a screen-edge arrow, its look text and its thumbnail in step with one target. The static
 * calls find the world's registered indicator and pass the request to ShowIndicator or
 * HideIndicator, which set or clear the target and raise the events. While a target and a camera
 * exist, Update projects the target each frame, lets EdgePlacement choose between on screen and
 * edge, and then moves the node and its label. Being on screen changes only the alphas; the target
 * stays until a hide or its own destruction.
 */
#include "ar/scene/DirectionIndicator.h"

#include <cmath>

#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "frame/WeakRegistration.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::ARScene {

namespace {
constexpr float kRadToDeg = 57.29577951308232f;
}

DirectionIndicator::Placement DirectionIndicator::EdgePlacement(const glm::vec3& s, float width, float height,
                                                                float padding, float arrowWidth) {
  Placement out;
  // The borders count as outside, and so does a depth of 0 or less, because a point behind the
  // camera can still project to pixels within the screen.
  if (s.z > 0.0f && s.x > 0.0f && s.x < width && s.y > 0.0f && s.y < height) {
    out.onScreen = true;
    out.position = {s.x, s.y};
    return out;
  }
  const float halfW = width / 2.0f, halfH = height / 2.0f;
  float dx = s.x - halfW, dy = s.y - halfH;
  // Behind the camera the projection is mirrored.
  if (s.z < 0.0f) {
    dx = -dx;
    dy = -dy;
  }
  const float angle = std::atan2(dy, dx);
  // Works from the screen centre: start at the padded left or right edge and follow the target's
  // direction to find y. On 1080 x 1920 with padding 100 and arrow width 80, a target at (1540,
  // 1960) has dx = dy = 1000, so x = 440, y = 440 and the arrow lands at (980, 1400) at 45
  // degrees.
  float x = dx > 0.0f ? halfW - padding : -(halfW - padding);
  if (x > halfW - arrowWidth)
    x = halfW - padding;
  else if (x < arrowWidth - halfW)
    x = -(halfW - padding);
  // The vertical limits use the arrow's width too, as the arrow turns.
  float y = std::tan(angle) * x;
  // The line leaves through the top or bottom first, so y is fixed there and x is worked back.
  // With the same screen and a target at (640, 2960), the slope is 20 and y would be 8800, over
  // the limit of 880; y becomes 860, x 43, and the arrow lands at (583, 1820).
  if (y > halfH - arrowWidth) {
    y = halfH - padding;
    x = y / std::tan(angle);
  } else if (y < arrowWidth - halfH) {
    y = -(halfH - padding);
    x = y / std::tan(angle);
  }
  out.position = {x + halfW, y + halfH};
  out.angleDegrees = angle * kRadToDeg;
  return out;
}

DirectionIndicator::Look DirectionIndicator::LookFor(const glm::vec2& position, float width, float height) {
  const float dx = position.x - width / 2.0f, dy = position.y - height / 2.0f;
  // The axis with the larger offset from the centre wins, and a tie goes to up or down: (980,
  // 1400) on 1080 x 1920 is 440 off both ways and gives Up.
  if (std::abs(dx) > std::abs(dy)) return dx > 0.0f ? Look::Right : Look::Left;
  return dy > 0.0f ? Look::Up : Look::Down;
}

void DirectionIndicator::Register(Engine::World& world, Engine::WeakPtr<DirectionIndicator> indicator) {
  General::internal::RegisterWeak<DirectionIndicator>(world, std::move(indicator));
}

DirectionIndicator* DirectionIndicator::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<DirectionIndicator>(world);
}

// True means that the request reached the indicator; ShowIndicator still declines it, without an
// event, at a free-placement station.
bool DirectionIndicator::ShowDirectionIndicator(Engine::World& world, Engine::Node* targetGo,
                                                std::shared_ptr<Engine::Texture2D> thumbnail) {
  DirectionIndicator* indicator = Registered(world);
  if (!indicator) {
    Engine::Log::Info("No DirectionIndicator found in scene!");
    return false;
  }
  if (!targetGo) {
    Engine::Log::Info("No target for the DirectionIndicator");
    return false;
  }
  indicator->ShowIndicator(*targetGo, std::move(thumbnail));
  return true;
}

bool DirectionIndicator::HideDirectionIndicator(Engine::World& world) {
  DirectionIndicator* indicator = Registered(world);
  if (!indicator) {
    Engine::Log::Warning("No DirectionIndicator found in scene!");
    return false;
  }
  indicator->HideIndicator();
  return true;
}

// The text and the thumbnail holder can carry groups of their own, so all three are set together.
// Nodes stay active, which lets Update bring the indicator back without a new show.
void DirectionIndicator::SetAlphas(float alpha) {
  if (Engine::CanvasGroup* group = _canvasGroup.Get()) group->SetAlpha(alpha);
  if (Engine::RectTransform* rect = _directionTextRect.Get())
    if (auto* group = rect->GetNode().GetComponent<Engine::CanvasGroup>()) group->SetAlpha(alpha);
  if (Engine::Node* holder = indicatorImageParent.Get())
    if (auto* group = holder->GetComponent<Engine::CanvasGroup>()) group->SetAlpha(alpha);
}

float DirectionIndicator::Alpha() const {
  const Engine::CanvasGroup* group = _canvasGroup.Get();
  return group ? group->Alpha() : 0.0f;
}

// A declined call leaves an earlier showing untouched. Calling this during a showing replaces the
// target and raises OnShown again, with no OnHidden in between.
void DirectionIndicator::ShowIndicator(Engine::Node& targetGo, std::shared_ptr<Engine::Texture2D> thumbnail) {
  if (isFreePlacementStation && isFreePlacementStation()) return;
  SetAlphas(1.0f);
  if (Engine::RectTransform* arrow = _indicatorRect.Get()) arrow->GetNode().SetActive(true);
  if (Engine::RectTransform* text = _directionTextRect.Get()) text->GetNode().SetActive(true);
  target = targetGo.Weak();
  shown_ = true;
  if (Engine::Node* holder = indicatorImageParent.Get()) holder->SetActive(thumbnail != nullptr);
  if (thumbnail) {
    if (Engine::Image* image = indicatorImage.Get()) image->SetSprite(thumbnail);
  } else {
    Engine::Log::Info("Showing Indicator for target (" + targetGo.Name() + ")");
  }
  OnShown.Raise(targetGo);
}

void DirectionIndicator::HideIndicator() {
  SetAlphas(0.0f);
  if (Engine::RectTransform* arrow = _indicatorRect.Get()) arrow->GetNode().SetActive(false);
  if (Engine::RectTransform* text = _directionTextRect.Get()) text->GetNode().SetActive(false);
  if (Engine::Node* holder = indicatorImageParent.Get()) holder->SetActive(false);
  // A target destroyed meanwhile (the scenes deleted) still ends a showing.
  const bool was = shown_;
  // Cleared before the event, so that a handler asking IsShowing gets false; a repeated hide finds
  // the flag off and raises nothing.
  shown_ = false;
  target = {};
  if (was) OnHidden.Raise();
}

void DirectionIndicator::ReadTexts() {
  lookUpText = General::ITermTranslator::Translate(kLookUpTerm);
  lookRightText = General::ITermTranslator::Translate(kLookRightTerm);
  lookDownText = General::ITermTranslator::Translate(kLookDownTerm);
  lookLeftText = General::ITermTranslator::Translate(kLookLeftTerm);
}

void DirectionIndicator::Start() {
  _originalPadding = padding;
  ReadTexts();
  // The texts are held as translated copies, so a language change has to read them again; Update
  // sets the new ones at its next edge placement.
  Listen(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize, [this] { ReadTexts(); });
}

void DirectionIndicator::Update() {
  Engine::Node* targetNode = target.Get();
  Engine::Camera* camera = arCamera ? arCamera() : nullptr;
  if (!targetNode || !camera) return;
  const float width = static_cast<float>(camera->pixelWidth), height = static_cast<float>(camera->pixelHeight);
  const Engine::Canvas* canvas = GetNode().GetComponentInParent<Engine::Canvas>();
  // Scaled from the value saved in Start, since scaling the last result would compound: 0.9 at
  // scale 2 is 1.8 in each frame, not 3.6 in the next. A padding written after Start is
  // overwritten here.
  padding = _originalPadding * (canvas ? canvas->ScaleFactor() : 1.0f);
  Engine::RectTransform* arrow = _indicatorRect.Get();
  const float arrowWidth = arrow ? arrow->Rect().width : 0.0f;
  const Placement place =
      EdgePlacement(camera->WorldToScreenPoint(targetNode->Position()), width, height, padding, arrowWidth);
  if (place.onScreen) {
    SetAlphas(0.0f);
    return;
  }
  SetAlphas(1.0f);
  // Saved before the move: the look direction and the label's place below both use this older
  // position, so they follow the arrow one frame behind.
  _lastPosition = GetNode().Position();
  GetNode().SetPosition({place.position.x, place.position.y, 0.0f});
  GetNode().SetEulerAngles({0.0f, 0.0f, place.angleDegrees + rotationOffset});
  // The thumbnail stays upright.
  if (Engine::Node* holder = indicatorImageParent.Get()) holder->SetEulerAngles({0.0f, 0.0f, 0.0f});
  lastLook_ = LookFor({_lastPosition.x, _lastPosition.y}, width, height);
  Engine::Text* text = _directionText.Get();
  if (!text) return;
  switch (lastLook_) {
    case Look::Right: text->SetText(lookRightText); break;
    case Look::Left: text->SetText(lookLeftText); break;
    case Look::Up: text->SetText(lookUpText); break;
    case Look::Down: text->SetText(lookDownText); break;
  }
  if (Engine::RectTransform* textRect = _directionTextRect.Get()) {
    const float aw = arrow ? arrow->Rect().width : 0.0f, ah = arrow ? arrow->Rect().height : 0.0f;
    const float tw = textRect->Rect().width, th = textRect->Rect().height;
    // An arrow right of the centre gets -1, which puts the label on its left. With an arrow 80
    // wide, a label 200 wide and a text padding of 0.9, the two positions are 0.9 + 40 + 100 =
    // 140.9 apart.
    const float sx = _lastPosition.x > width / 2.0f ? -1.0f : 1.0f;
    const float sy = _lastPosition.y > height / 2.0f ? -1.0f : 1.0f;
    // Towards the screen centre from the arrow.
    textRect->GetNode().SetPosition(_lastPosition + glm::vec3(sx * (_directionTextPadding + aw / 2 + tw / 2),
                                                              sy * (_directionTextPadding + ah / 2 + th / 2), 0.0f));
  }
}

}  // namespace Mirvel::ARScene
