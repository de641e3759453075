// RawImageAspectFitter: fits a raw image's rectangle to its texture's aspect
// through the node's aspect-ratio fitter. Callers that put a new texture in
// the raw image call UpdateAspectRatio; becoming active runs it too.
//
// The ratio is set at once; kModeDelay seconds later (after the layout took
// the new ratio) the fitter's mode is chosen: envelope or fit the parent
// when asked, else width-controls-height at the parent's width when the
// rectangle is at least as wide as its parent, else height-controls-width
// with the top and bottom insets cleared. A new call replaces a pending one.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/AspectRatioFitter.h"
#include "engine/Component.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class RawImageAspectFitter : public Engine::Component {
 public:
  static constexpr double kModeDelay = 0.1;

  bool stretchToEnvelopeParent = false;
  bool stretchToFitInParent = false;

  // Nothing without raw image, texture or aspect-ratio fitter.
  void UpdateAspectRatio();

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void ChooseMode();

  Engine::WeakPtr<Engine::RawImage> _rawImageComponent;
  Engine::WeakPtr<Engine::AspectRatioFitter> _aspectRatioFitter;
  Engine::WeakPtr<Engine::RectTransform> _rectTransform;
  Engine::ScheduleHandle pendingMode_;
};

}  // namespace Mirvel::UI
