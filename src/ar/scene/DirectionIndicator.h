// DirectionIndicator: one arrow on the edge of the screen that points
// towards a scene object outside the AR camera's view, with an optional
// thumbnail of the object and a localized look-right, look-left, look-up or
// look-down text. While the object is on screen it is transparent but stays
// shown; it reappears at the edge when the object leaves the view. A station
// that uses free placement never shows it.
//
// One per main scene, registered for its world (Register / Registered); the
// static ShowDirectionIndicator / HideDirectionIndicator find it there. The
// scene builder sets the arrow, the text, the thumbnail holder, the group
// and the camera provider (the AR rig's camera); a missing part is skipped.
//
// EdgePlacement is the whole screen rule as a pure function, for tests.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Camera;
class CanvasGroup;
class Image;
class Node;
class RectTransform;
class Text;
class Texture2D;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class DirectionIndicator : public Engine::Component {
 public:
  static constexpr const char* kLookUpTerm = "DirectionIndicatorUp";
  static constexpr const char* kLookRightTerm = "DirectionIndicatorRight";
  static constexpr const char* kLookDownTerm = "DirectionIndicatorDown";
  static constexpr const char* kLookLeftTerm = "DirectionIndicatorLeft";

  enum class Look { Up, Right, Down, Left };

  // Where the arrow goes for a target projected to `screen` (pixels; z the
  // depth) on a width x height screen.
  struct Placement {
    bool onScreen = false;
    glm::vec2 position{0.0f};  // pixels, from the bottom-left corner
    float angleDegrees = 0.0f;  // about the screen axis, rotationOffset not included
  };
  static Placement EdgePlacement(const glm::vec3& screen, float width, float height, float padding, float arrowWidth);
  // The text for an arrow at `position` (the one before this frame's move).
  static Look LookFor(const glm::vec2& position, float width, float height);

  // Set by the scene builder.
  Engine::WeakPtr<Engine::RectTransform> _indicatorRect;
  Engine::WeakPtr<Engine::CanvasGroup> _canvasGroup;
  float padding = 0.9f;
  float rotationOffset = 0.0f;
  Engine::WeakPtr<Engine::Image> indicatorImage;
  Engine::WeakPtr<Engine::Node> indicatorImageParent;
  Engine::WeakPtr<Engine::RectTransform> _directionTextRect;
  Engine::WeakPtr<Engine::Text> _directionText;
  float _directionTextPadding = 0.9f;
  std::function<Engine::Camera*()> arCamera;
  // The current station uses free placement.
  std::function<bool()> isFreePlacementStation;

  Engine::WeakPtr<Engine::Node> target;
  std::string lookUpText, lookRightText, lookDownText, lookLeftText;

  static void Register(Engine::World& world, Engine::WeakPtr<DirectionIndicator> indicator);
  static DirectionIndicator* Registered(Engine::World& world);

  // False (with a console line) without an indicator or a target.
  static bool ShowDirectionIndicator(Engine::World& world, Engine::Node* targetGo,
                                     std::shared_ptr<Engine::Texture2D> thumbnail = nullptr);
  static bool HideDirectionIndicator(Engine::World& world);

  void ShowIndicator(Engine::Node& targetGo, std::shared_ptr<Engine::Texture2D> thumbnail = nullptr);
  void HideIndicator();
  bool IsShowing() const { return target.Get() != nullptr; }
  // The group's alpha: 1 while pointing from the edge, 0 while the target is on screen.
  float Alpha() const;
  // The last look direction shown, for the app's log.
  Look LastLook() const { return lastLook_; }

  Engine::Event<Engine::Node&> OnShown;
  Engine::Event<> OnHidden;

 protected:
  void Start() override;
  void Update() override;

 private:
  void ReadTexts();
  void SetAlphas(float alpha);

  float _originalPadding = 0.9f;
  glm::vec3 _lastPosition{0.0f};
  Look lastLook_ = Look::Right;
  bool shown_ = false;
};

}  // namespace Mirvel::ARScene
