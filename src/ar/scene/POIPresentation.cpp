/*
 * Gives points of interest their hover animation, camera-facing rotation, distance scaling, glow
 * and edit-mode sphere. Hovering runs from a request through a per-frame routine to a finish
 * event, which raises the public hover events. The two camera-dependent components fetch the AR
 * camera when enabled and stay idle without one. The edit-mode sphere is driven by toolbar events
 * and a delayed check.
 */
#include "ar/scene/POIPresentation.h"

#include <algorithm>
#include <cmath>

#include "ar/scene/ARPOIManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneAccess.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {

// Asks for the manager only if one exists, so a hover check does not create it.
bool APOIIsTapSelected() {
  ARPOIManager* manager = ARPOIManager::isInstantiated() ? ARPOIManager::Instance() : nullptr;
  return manager && manager->UserHasSelectedAPOI();
}

}  // namespace

// ---- ARPOIHoveringBehaviour ----

void ARPOIHoveringBehaviour::OnEnable() {
  _currentYScale = GetNode().LocalScale().y;
  if (setAndKeepHoverStateFromStart) {
    // Request ignores calls while this flag is set, so it is cleared before HoveringIn; OnArrived
    // sets it again at the goal.
    keepHoverState = false;
    HoveringIn();
  }
}

void ARPOIHoveringBehaviour::OnDisable() {
  StopRoutine(animation_);
  finishedToken_.Remove();
}

void ARPOIHoveringBehaviour::OnDestroy() {
  OnHoveringIn.Clear();
  OnHoveringOut.Clear();
}

bool ARPOIHoveringBehaviour::IsAnimating() const { return GetWorld().GetScheduler().IsActive(animation_); }

void ARPOIHoveringBehaviour::HoveringIn() { Request(_hoveringYScale); }
void ARPOIHoveringBehaviour::HoveringOut() { Request(_notHoveringYScale); }

void ARPOIHoveringBehaviour::Request(float goal) {
  if (APOIIsTapSelected() || keepHoverState) return;
  // The running animation has to stop first, because StartAnimation returns while one is active.
  // The new one continues from the current scale, so turning back midway does not jump.
  StopRoutine(animation_);
  finishedToken_.Remove();
  _goalYScale = goal;
  StartAnimation();
}

void ARPOIHoveringBehaviour::StartAnimation() {
  if (APOIIsTapSelected() || IsAnimating()) return;
  // Subscribed before the routine starts: a node already at its goal raises the finish event on
  // the first pass.
  finishedToken_ = OnFinishedBehaviourAction.Subscribe([self = Weak<ARPOIHoveringBehaviour>()] {
    if (ARPOIHoveringBehaviour* me = self.Get()) me->OnArrived();
  });
  animation_ = StartRoutine(Animate());
}

Engine::Routine ARPOIHoveringBehaviour::Animate() {
  float t = 0.0f;
  while (true) {
    Engine::Node& node = GetNode();
    glm::vec3 scale = node.LocalScale();
    if (scale.y == _goalYScale) {
      // Cleared before the event is raised; clearing it afterwards would wipe the handle of an
      // animation started by a listener.
      animation_ = {};
      OnFinishedBehaviourAction.Raise();
      co_return;
    }
    const float frame = static_cast<float>(GetWorld().GetClock().DeltaTime());
    // t is the step in scale units and grows each frame up to 1. With a duration of 1 and frames
    // of 0.25, going from 1 to 2 passes 1.25 and 1.75, then lands on 2.
    t = _duration > 0.0f ? std::min(t + frame / _duration, 1.0f) : 1.0f;
    const float left = _goalYScale - _currentYScale;
    // The last step assigns the goal itself, which the exact comparison at the top of the loop
    // needs in order to end.
    _currentYScale = std::abs(left) <= t ? _goalYScale : _currentYScale + (left > 0 ? t : -t);
    scale.y = _currentYScale;
    node.SetLocalScale(scale);
    co_await Engine::Wait::NextFrame();
  }
}

void ARPOIHoveringBehaviour::OnArrived() {
  // One subscription serves one animation; the next StartAnimation makes a new one.
  finishedToken_.Remove();
  if (GetNode().LocalScale().y != _goalYScale) return;
  if (setAndKeepHoverStateFromStart) keepHoverState = true;
  if (_goalYScale == _hoveringYScale) OnHoveringIn.Raise();
  if (_goalYScale == _notHoveringYScale) OnHoveringOut.Raise();
}

// ---- LookAtUser ----

void LookAtUser::OnEnable() {
  // If the scene is not visible with AR at this moment, the camera stays unset until the component
  // is enabled again.
  if (_mainCamera || !SceneAccess::IsSceneVisibleWithAR()) return;
  if (Engine::Camera* camera = SceneAccess::ARCamera()) _mainCamera = camera->Weak<Engine::Camera>();
}

void LookAtUser::LateUpdate() {
  Engine::Camera* camera = _mainCamera.Get();
  if (!camera) return;
  const Engine::Node& cam = camera->GetNode();
  // Forward against the camera's view, parallel to the screen.
  const glm::vec3 z = -glm::normalize(cam.Forward());
  glm::vec3 x = glm::cross(cam.Up(), z);
  // An up vector parallel to the view direction gives no usable right axis, and normalizing it
  // would yield NaN; the old rotation stays.
  if (glm::length(x) < 1e-6f) return;
  x = glm::normalize(x);
  GetNode().SetRotation(glm::quat_cast(glm::mat3(x, glm::cross(z, x), z)));
}

// ---- PersistentCameraViewSize ----

void PersistentCameraViewSize::Awake() { baseScale_ = GetNode().LocalScale(); }

void PersistentCameraViewSize::OnEnable() {
  if (_mainCamera || !SceneAccess::IsSceneVisibleWithAR()) return;
  if (Engine::Camera* camera = SceneAccess::ARCamera()) _mainCamera = camera->Weak<Engine::Camera>();
}

void PersistentCameraViewSize::Update() {
  Engine::Camera* camera = _mainCamera.Get();
  if (!camera || !SceneAccess::IsSceneVisibleWithAR()) return;
  const float d = glm::distance(camera->GetNode().Position(), GetNode().Position());
  // Beyond the threshold the distance itself becomes the scale on all axes: at 6 units it is 6, at
  // 12 it is 12, which keeps the apparent size constant.
  GetNode().SetLocalScale(d <= _distanceThreshold ? baseScale_ : glm::vec3(d));
}

// ---- POIGlow ----

void POIGlow::OnEnable() {
  Engine::Renderer* r = _objectRenderer.Get();
  _objectMaterial = r ? r->OwnMaterial() : nullptr;
}

void POIGlow::TurnOn() {
  if (_objectMaterial && _objectRenderer) _objectMaterial->EnableKeyword("_EMISSION");
}
void POIGlow::TurnOff() {
  if (_objectMaterial && _objectRenderer) _objectMaterial->DisableKeyword("_EMISSION");
}
void POIGlow::ChangeIntensity(float intensity) {
  if (!_objectMaterial || !_objectRenderer) return;
  // The glow takes the material's main colour, or white without one. All four channels are
  // multiplied: (0.5, 0.2, 0, 1) at intensity 2 gives (1, 0.4, 0, 2).
  const glm::vec4 main = _objectMaterial->HasColor("_Color") ? _objectMaterial->GetColor("_Color") : glm::vec4(1.0f);
  _objectMaterial->SetColor("_EmissionColor", main * intensity);
}

// ---- POIRescale ----

void POIRescale::OnEnable() { baseScale_ = GetNode().LocalScale(); }
// The factor applies to the scale saved on enable, so calls do not add up: 2 and then 3 gives
// three times the base, not six.
void POIRescale::ChangeScaleWithFactor(float factor) { GetNode().SetLocalScale(baseScale_ * factor); }

// ---- SimplePOIInteractable ----

void SimplePOIInteractable::OnEnable() {
  ARSceneManager* scenes = ARSceneManager::isInstantiated() ? ARSceneManager::Instance() : nullptr;
  if (!scenes || !scenes->editor) return;
  // Shown or hidden, the sphere follows edit mode half a second later.
  auto follow = [self = Weak<SimplePOIInteractable>()] {
    SimplePOIInteractable* me = self.Get();
    if (!me) return;
    // A new toolbar event replaces the pending check, so quick toggling ends in a single one. That
    // check reads edit mode when it fires, not when the event came.
    me->GetWorld().GetScheduler().Abort(me->_run);
    me->_run = me->GetWorld().GetScheduler().After(
        kDelaySeconds,
        [self] {
          SimplePOIInteractable* m = self.Get();
          if (Engine::Renderer* r = m ? m->sphereRenderer.Get() : nullptr) r->SetEnabled(SceneAccess::IsEditMode());
        },
        me->Anchor().Flag());
  };
  toolbarToken_ = scenes->editor->OnShowToolbar().Subscribe(follow);
  toolbarHiddenToken_ = scenes->editor->OnHideToolbar().Subscribe(follow);
}

void SimplePOIInteractable::OnDisable() {
  // Also cancels a check still waiting, so the sphere does not change after the disable.
  GetWorld().GetScheduler().Abort(_run);
  toolbarToken_.Remove();
  toolbarHiddenToken_.Remove();
}

}  // namespace Mirvel::ARScene
