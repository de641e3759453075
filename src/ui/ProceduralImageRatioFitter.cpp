/*
 * Looks up the node's fitter once in Awake, then copies the sprite's width-to-height ratio into it
 * one frame after each enable.
 */
#include "ui/ProceduralImageRatioFitter.h"

#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::UI {

void ProceduralImageRatioFitter::Awake() {
  if (auto* fitter = GetNode().GetComponent<Engine::AspectRatioFitter>())
    _aspectRatioFitter = fitter->Weak<Engine::AspectRatioFitter>();
}

void ProceduralImageRatioFitter::OnEnable() {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // Enabling twice before the next frame leaves only one update pending.
  scheduler.Abort(pendingUpdate_);
  pendingUpdate_ = scheduler.NextFrame([this] { UpdateAspectRatio(); }, Anchor().Flag());
}

void ProceduralImageRatioFitter::UpdateAspectRatio() {
  ProceduralImage* image = proceduralImageComponent.Get();
  Engine::AspectRatioFitter* fitter = _aspectRatioFitter.Get();
  if (!image || !image->Sprite() || !fitter) return;
  const Engine::Texture2D& sprite = *image->Sprite();
  // The casts avoid integer division: a 150 by 100 sprite gives 1.5, not 1.
  fitter->SetAspectRatio(static_cast<float>(sprite.Width()) / static_cast<float>(sprite.Height()));
}

}  // namespace Mirvel::UI
