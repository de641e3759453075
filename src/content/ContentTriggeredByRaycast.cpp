/*
 * Keeps a selection state that follows taps: one that hits the node's own collider selects it, and
 * one that hits something else or nothing deselects it. OnFingerUp passes taps to Tap, which casts
 * the ray from the camera. The camera and the collider are cached weakly and looked up again when
 * gone.
 */
#include "content/ContentTriggeredByRaycast.h"

#include "content/KitTap.h"
#include "engine/Collider.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/gestures/Finger.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Content {

ContentTriggeredByRaycast::ContentTriggeredByRaycast(const ContentTriggeredByRaycast& other)
    : Engine::Component(other),
      raycastMaxDistance(other.raycastMaxDistance),
      hitLayer(other.hitLayer),
      ignoreInputOnEditMode(other.ignoreInputOnEditMode) {}

void ContentTriggeredByRaycast::PreparePrefab() {
  if (prepared_) return;
  if (Engine::Node* camera = Kit::ARCameraNode()) camera_ = camera->Weak();
  if (auto* own = GetNode().GetComponent<Engine::Collider>()) collider_ = own->Weak<Engine::Collider>();
  prepared_ = true;
}

void ContentTriggeredByRaycast::StartPrefab() {
  // Also the path of the first start, when camera_ is still empty.
  if (!camera_.Get()) {
    prepared_ = false;
    PreparePrefab();
  }
  auto self = Weak<ContentTriggeredByRaycast>();
  Kit::ListenForTaps(
      GetWorld(), ignoreInputOnEditMode,
      [self](const Platform::Gestures::Finger& f) {
        if (auto* me = self.Get()) me->OnFingerUp(f);
      },
      [self] {
        if (auto* me = self.Get()) me->UpdateEditState();
      },
      tapToken_, editToken_, hideToken_);
}

// The toolbar subscriptions stay until OnDisable, so editMode_ can still be updated; the selection
// is dropped without onPrefabDeselected.
void ContentTriggeredByRaycast::StopPrefab() {
  tapToken_.Remove();
  selected_ = false;
}

void ContentTriggeredByRaycast::UpdateEditState() { editMode_ = Kit::IsEditMode(); }

void ContentTriggeredByRaycast::OnFingerUp(const Platform::Gestures::Finger& finger) {
  if (Kit::IsTap(finger)) Tap(finger.screenPosition);
}

void ContentTriggeredByRaycast::Tap(glm::vec2 screenPosition) {
  // Edit mode is followed only when asked; the flag then says whether it is on.
  if (ignoreInputOnEditMode && editMode_) return;
  // The camera of a rig made after this trigger started.
  if (!camera_.Get())
    if (Engine::Node* camera = Kit::ARCameraNode()) camera_ = camera->Weak();
  Engine::Node* cameraNode = camera_.Get();
  if (!cameraNode) return;
  const auto hit = Kit::NearestTapHit(cameraNode, screenPosition, raycastMaxDistance, hitLayer);
  // Covers a collider added or replaced after PreparePrefab ran.
  if (!collider_.Get())
    if (auto* own = GetNode().GetComponent<Engine::Collider>()) collider_ = own->Weak<Engine::Collider>();
  Engine::Collider* own = collider_.Get();
  if (hit && own && hit->collider == own) {
    // Set before the event, so IsSelected is already true in a handler; a second tap on the
    // selected node raises the event again.
    selected_ = true;
    onPrefabSelected.Raise(&GetNode());
  } else if (selected_) {
    // Deselection is reported once, since the next miss finds selected_ false.
    selected_ = false;
    onPrefabDeselected.Raise(&GetNode());
  }
}

void ContentTriggeredByRaycast::OnDisable() {
  editToken_.Remove();
  hideToken_.Remove();
  StopPrefab();
}

void ContentTriggeredByRaycast::OnDestroy() {
  onPrefabSelected.Clear();
  onPrefabDeselected.Clear();
}

}  // namespace Mirvel::Content
