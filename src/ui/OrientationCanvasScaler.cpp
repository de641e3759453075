/*
 * Looks up the node's canvas in Init and keeps it weakly, so SetScaling does nothing when the
 * canvas is missing or gone.
 */
#include "ui/OrientationCanvasScaler.h"

#include "engine/Node.h"

namespace Mirvel::UI {

void OrientationCanvasScaler::Init() {
  auto* found = GetNode().GetComponent<Engine::Canvas>();
  canvas = found ? found->Weak<Engine::Canvas>() : Engine::WeakPtr<Engine::Canvas>();
}

void OrientationCanvasScaler::SetScaling(float value) {
  if (Engine::Canvas* c = canvas.Get()) c->SetScaleFactor(value);
}

}  // namespace Mirvel::UI
