// SpriteAspectFitter: keeps a sprite drawn in the 3D scene at its picture's
// aspect (drawn size = (width / height, 1)) and, when the node has a box
// collider, fits the collider to what is drawn, so taps hit the picture.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/BoxCollider.h"
#include "engine/SpriteRenderer.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractAspectFitter.h"

namespace Mirvel::UI {

class SpriteAspectFitter : public AbstractAspectFitter {
 public:
  void UpdatePreferredSize() override;

 protected:
  void Awake() override;

 private:
  Engine::WeakPtr<Engine::SpriteRenderer> _spriteRendererComponent;
  Engine::WeakPtr<Engine::BoxCollider> _boxCollider;
  bool _isBoxColliderNotNull = false;
  bool _isSpriteRendererComponentNull = true;
};

}  // namespace Mirvel::UI
