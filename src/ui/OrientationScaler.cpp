/*
 * Init keeps a weak pointer to the node's rectangle, empty if there is none; SetScaling checks it
 * on each call and replaces the node's local scale.
 */
#include "ui/OrientationScaler.h"

#include "engine/Node.h"

namespace Mirvel::UI {

void OrientationScaler::Init() {
  auto* found = GetNode().GetComponent<Engine::RectTransform>();
  _rectTransform = found ? found->Weak<Engine::RectTransform>() : Engine::WeakPtr<Engine::RectTransform>();
}

void OrientationScaler::SetScaling(float value) {
  if (Engine::RectTransform* rect = _rectTransform.Get()) rect->GetNode().SetLocalScale(glm::vec3(value));
}

}  // namespace Mirvel::UI
