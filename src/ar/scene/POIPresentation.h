// The small components that give a point of interest its look, driven by
// content templates from the SelectionManager's events:
//  - ARPOIHoveringBehaviour: animates the node's y scale to a hovering or a
//    resting value with a step that grows each frame (t += dt / _duration,
//    capped at 1 per frame) and reports arrival (OnHoveringIn / Out); no
//    request is taken while a POI is tap-selected.
//  - LookAtUser: turns the node to face the AR camera after each frame.
//  - PersistentCameraViewSize: beyond _distanceThreshold, a scale equal to
//    the distance to the camera, so the apparent size stays.
//  - POIGlow: the material's "_EMISSION" keyword and "_EmissionColor".
//  - POIRescale: a scale relative to the one when enabled.
//  - SimplePOIInteractable: its marker sphere shows only in edit mode (0.5 s
//    after the toolbar's change).
// Owner: POI nodes in content templates. Thread rules: main thread only.
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Camera;
class Material;
class Renderer;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class ARPOIHoveringBehaviour : public Engine::Component {
 public:
  ARPOIHoveringBehaviour() = default;
  // A clone keeps the settings; events start without handlers.
  ARPOIHoveringBehaviour(const ARPOIHoveringBehaviour& other)
      : Engine::Component(other),
        _duration(other._duration),
        _hoveringYScale(other._hoveringYScale),
        _notHoveringYScale(other._notHoveringYScale),
        setAndKeepHoverStateFromStart(other.setAndKeepHoverStateFromStart) {}
  float _duration = 0.5f;
  float _hoveringYScale = 1.2f;
  float _notHoveringYScale = 1.0f;
  bool setAndKeepHoverStateFromStart = false;
  bool keepHoverState = false;
  Engine::Event<> OnHoveringIn;
  Engine::Event<> OnHoveringOut;
  Engine::Event<> OnFinishedBehaviourAction;

  void HoveringIn();
  void HoveringOut();
  bool IsAnimating() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Request(float goal);
  void StartAnimation();
  void OnArrived();
  Engine::Routine Animate();

  float _goalYScale = 1.0f;
  float _currentYScale = 1.0f;
  Engine::ScheduleHandle animation_;
  Engine::EventToken finishedToken_;
};

class LookAtUser : public Engine::Component {
 protected:
  void OnEnable() override;
  void LateUpdate() override;

 private:
  Engine::WeakPtr<Engine::Camera> _mainCamera;
};

class PersistentCameraViewSize : public Engine::Component {
 public:
  float _distanceThreshold = 1.0f;

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  Engine::WeakPtr<Engine::Camera> _mainCamera;
  glm::vec3 baseScale_{1.0f};
};

class POIGlow : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Renderer> _objectRenderer;
  void TurnOn();
  void TurnOff();
  void ChangeIntensity(float intensity);

 protected:
  void OnEnable() override;

 private:
  Engine::Material* _objectMaterial = nullptr;
};

class POIRescale : public Engine::Component {
 public:
  void ChangeScaleWithFactor(float factor);

 protected:
  void OnEnable() override;

 private:
  glm::vec3 baseScale_{1.0f};
};

class SimplePOIInteractable : public Engine::Component {
 public:
  static constexpr double kDelaySeconds = 0.5;
  Engine::WeakPtr<Engine::Renderer> sphereRenderer;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::ScheduleHandle _run;
  Engine::EventToken toolbarToken_;
  Engine::EventToken toolbarHiddenToken_;
};

}  // namespace Mirvel::ARScene
