// TargetIndicator: a tracked indicator built from an indicator template. It
// sits on its target while the target is in view and slides along the
// screen edge, inside the safe area and between a bottom and a top limit
// (the top limit wins when they cross), pointing at the target while it is
// out of view. It tracks after each frame's updates while the app is in AR
// or directing to a scene (only while directing with indicatorNodeHide).
// Targets and showing come from the wiring of scenes and templates; nothing
// else assigns them. Switching between the guiding line's end marker and
// its distance label neither hides the indicator nor reports a change.
// Owner: authored scenes. Thread rules: main thread only.
#pragma once

#include <functional>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::Engine {
class Camera;
class CanvasGroup;
class RectTransform;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class TargetIndicator : public Engine::Component {
 public:
  static constexpr int kIgnoreRaycastLayer = 2;
  static constexpr float kShowSeconds = 0.5f;
  struct NotificationInfo {
    bool notificationCurrentlyActive = false;
    float notificationHeight = 0.0f;
  };

  // No build function: no indicator is made.
  Engine::Template indicatorNode;
  bool indicatorNodeHide = false;
  bool useStaticPosition = false;
  float bottomOffset = 0.0f;
  Engine::WeakPtr<Engine::Node> bottomOffsetTarget;
  float topOffset = 0.0f;
  NotificationInfo notificationInfo;
  // None: the AR rig's camera.
  Engine::WeakPtr<Engine::Camera> mainCamera;
  Engine::Event<bool> onTargetInPov;
  Engine::Event<> onTargetObjectChanged;

  // Unset: the AR calibration manager's AR flag.
  std::function<bool()> isAROn;
  // Unset: the configured indicator size.
  std::function<float()> indicatorSize;

  Engine::Node* targetObject() const { return _targetObject.Get(); }
  void SetTargetObject(Engine::Node* target);
  Engine::Node* NodeIndicator() const { return indicatorNodeInstance.Get(); }
  void SetNodeIndicator(Engine::Node* node);
  void ChangeIndicatorVisibility(bool isVisible);
  void ChangeIndicatorSize();

  Engine::Node* ParentNode() const { return _wpParentNode.Get(); }
  float AngleFromCenterOfScreen() const { return _angleFromCenterOfScreen; }
  // The value an indicator animation reads as its "angle" parameter, 0..1
  // (0.5 points up, 0.25 right).
  float AngleParameter() const;
  int InstanceId() const { return instanceId_; }

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  bool ForcedHidden() const;
  void Track();
  void RotateIndicator();

  Engine::WeakPtr<Engine::Node> _targetObject;
  glm::vec3 _staticObjectPosition{0.0f};
  Engine::WeakPtr<Engine::RectTransform> _wpParent;
  Engine::WeakPtr<Engine::Node> _wpParentNode;
  Engine::WeakPtr<Engine::Node> indicatorNodeInstance;
  Engine::WeakPtr<Engine::Node> _nodeIndicatorChildNode;
  Engine::WeakPtr<Engine::CanvasGroup> _nodeIndicatorChildGroup;
  float _canvasScaleFactor = 1.0f;
  float _angleFromCenterOfScreen = 0.0f;
  Engine::TweenHandle _showHideTween;
  int instanceId_ = 0;
};

}  // namespace Mirvel::ARScene
