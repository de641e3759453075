// ContentSizeFitter: sizes its own rectangle, per axis, to the minimum or
// preferred size its node's layout elements ask for (a text, a group of
// children), or leaves that axis alone (Unconstrained). The size is set
// with the current anchors, during the layout pass, before the node's
// groups place their children. Owner: its node. Thread rules: main thread.
#pragma once

#include "engine/Component.h"
#include "engine/ILayoutSelfController.h"

namespace Mirvel::Engine {

class ContentSizeFitter : public Component, public ILayoutSelfController {
 public:
  enum class FitMode { Unconstrained, MinSize, PreferredSize };

  FitMode HorizontalFit() const { return fit_[0]; }
  FitMode VerticalFit() const { return fit_[1]; }
  void SetHorizontalFit(FitMode mode);
  void SetVerticalFit(FitMode mode);

  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }
  void SetDirty();

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }

 private:
  void Fit(int axis);
  FitMode fit_[2] = {FitMode::Unconstrained, FitMode::Unconstrained};
};

}  // namespace Mirvel::Engine
