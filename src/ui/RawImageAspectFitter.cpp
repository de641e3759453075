/*
 * Works in two steps that share the fitter and rectangle cached by Awake. UpdateAspectRatio writes
 * the texture's ratio and schedules ChooseMode, which then picks the mode from the rectangle's
 * size at that later moment.
 */
#include "ui/RawImageAspectFitter.h"

#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "ui/RectTransformExtensions.h"

namespace Mirvel::UI {

using Mode = Engine::AspectRatioFitter::AspectMode;

void RawImageAspectFitter::Awake() {
  Engine::Node& node = GetNode();
  if (auto* raw = node.GetComponent<Engine::RawImage>()) _rawImageComponent = raw->Weak<Engine::RawImage>();
  if (auto* fitter = node.GetComponent<Engine::AspectRatioFitter>())
    _aspectRatioFitter = fitter->Weak<Engine::AspectRatioFitter>();
  if (auto* rect = node.GetComponent<Engine::RectTransform>()) _rectTransform = rect->Weak<Engine::RectTransform>();
}

void RawImageAspectFitter::OnEnable() { UpdateAspectRatio(); }

void RawImageAspectFitter::UpdateAspectRatio() {
  const Engine::RawImage* raw = _rawImageComponent.Get();
  Engine::AspectRatioFitter* fitter = _aspectRatioFitter.Get();
  if (!raw || !raw->Texture() || !fitter) return;
  const Engine::Texture2D& texture = *raw->Texture();
  // The casts keep the fraction: a 300 by 200 texture gives 1.5, where integer division would give
  // 1.
  fitter->SetAspectRatio(static_cast<float>(texture.Width()) / static_cast<float>(texture.Height()));
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(pendingMode_);
  pendingMode_ = scheduler.After(kModeDelay, [this] { ChooseMode(); }, Anchor().Flag());
}

void RawImageAspectFitter::ChooseMode() {
  Engine::RectTransform* rect = _rectTransform.Get();
  Engine::AspectRatioFitter* fitter = _aspectRatioFitter.Get();
  if (!rect || !fitter) return;
  // Enveloping wins when both stretch flags are set.
  if (stretchToEnvelopeParent) {
    fitter->SetAspectMode(Mode::EnvelopeParent);
  } else if (stretchToFitInParent) {
    fitter->SetAspectMode(Mode::FitInParent);
  } else {
    const float parentWidth = rect->ParentRect().width;
    // With a parent 400 wide, a rectangle of 500 is set to 400 and its height follows; one of 300
    // takes the other branch.
    if (rect->Rect().width >= parentWidth) {
      fitter->SetAspectMode(Mode::WidthControlsHeight);
      rect->SetSizeWithCurrentAnchors(0, parentWidth);
    } else {
      fitter->SetAspectMode(Mode::HeightControlsWidth);
      // Zero offsets put the top and bottom edges on their anchors.
      RectTransformExtensions::SetTop(*rect, 0.0f);
      RectTransformExtensions::SetBottom(*rect, 0.0f);
    }
  }
  // Runs last, so the fitter works from the mode and sizes chosen above.
  fitter->UpdateRect();
}

}  // namespace Mirvel::UI
