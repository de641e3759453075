/*
 * Mirrors a node according to the camera's side of it, working from the scale captured on enable
 * so that repeated flips cannot accumulate.
 */
#include "ar/scene/FlipToFaceCamera.h"

#include "ar/scene/ARRigCamera.h"
#include "engine/Camera.h"
#include "engine/Node.h"

namespace Mirvel::ARScene {

void FlipToFaceCamera::OnEnable() { defaultLocalScale = GetNode().LocalScale(); }

void FlipToFaceCamera::Update() {
  const Engine::Camera* camera = ARRigCamera(arCamera);
  if (!camera) return;
  Engine::Node& node = GetNode();
  glm::vec3 v = camera->GetNode().Position() - node.Position();
  const float length = glm::length(v);
  // A camera on the node itself gives dot 0, hence the mirrored scale.
  v = length < 0.00001f ? glm::vec3(0.0f) : v / length;
  if (glm::dot(v, node.Forward()) < 0.0f)
    node.SetLocalScale(defaultLocalScale);
  else
    node.SetLocalScale({-defaultLocalScale.x, defaultLocalScale.y, defaultLocalScale.z});
}

}  // namespace Mirvel::ARScene
