// AspectRatioFitter: keeps its own rectangle at an aspect ratio (width /
// height): the width follows the height (HeightControlsWidth), the height
// follows the width (WidthControlsHeight), or the rectangle is centred in
// its parent, as large as fits inside it (FitInParent) or as small as
// covers it (EnvelopeParent); None leaves the rectangle alone.
//
// The rectangle is updated at once when the mode or ratio changes, when
// the fitter becomes active and when its own or its parent's size changes,
// and again in the layout pass. The parent modes take over the anchors
// (0..1), the anchored position (0) and the size delta. A ratio must be
// finite and above 0 (others are refused, with a log line).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/ILayoutSelfController.h"

namespace Mirvel::Engine {

class AspectRatioFitter : public Component, public ILayoutSelfController {
 public:
  enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

  AspectRatioFitter() = default;
  AspectRatioFitter(const AspectRatioFitter& other);

  AspectMode GetAspectMode() const { return mode_; }
  void SetAspectMode(AspectMode mode);
  float AspectRatio() const { return ratio_; }
  void SetAspectRatio(float ratio);

  // Applies the mode now (does nothing while inactive).
  void UpdateRect();

  void SetLayoutHorizontal() override { UpdateRect(); }
  void SetLayoutVertical() override { UpdateRect(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  AspectMode mode_ = AspectMode::None;
  float ratio_ = 1.0f;
  bool updating_ = false;
  EventToken ownToken_;
  EventToken parentToken_;
};

}  // namespace Mirvel::Engine
