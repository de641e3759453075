/*
 * Moves a node between its own parent and the camera: OnEnable records the camera, parent and
 * local pose, SnapToCamera hangs the node on the camera, and Reset puts the recorded state back.
 */
#include "content/ContentSnapToCamera.h"

#include "content/InteractivePrefab.h"
#include "engine/Node.h"

namespace Mirvel::Content {

void ContentSnapToCamera::OnEnable() {
  Engine::Node* camera = Kit::ARCameraNode();
  if (!camera) return;
  camera_ = camera->Weak();
  Engine::Node& node = GetNode();
  startParent_ = node.Parent() ? node.Parent()->Weak() : Engine::WeakPtr<Engine::Node>{};
  startPosition_ = node.LocalPosition();
  startRotation_ = node.LocalRotation();
  remembered_ = true;
}

void ContentSnapToCamera::SnapToCamera() {
  Engine::Node* camera = camera_.Get();
  if (!camera) return;
  Engine::Node& node = GetNode();
  node.SetParent(camera, false);
  // Set after the parent, because both offsets are measured in the camera's space.
  node.SetLocalEulerAngles(offsetRotationToCamera);
  node.SetLocalPosition(offsetToCamera);
}

void ContentSnapToCamera::Reset() {
  // Without a recorded pose, the defaults would move the node to the origin.
  if (!remembered_) return;
  Engine::Node& node = GetNode();
  // A parent destroyed since leaves the node a root of its scene.
  node.SetParent(startParent_.Get(), false);
  node.SetLocalRotation(startRotation_);
  node.SetLocalPosition(startPosition_);
}

}  // namespace Mirvel::Content
