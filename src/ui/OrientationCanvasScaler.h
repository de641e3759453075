// OrientationCanvasScaler: an orientation scaler that sets the scale factor
// of the canvas on its node (nothing else of the canvas changes).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Canvas.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractOrientationScaler.h"

namespace Mirvel::UI {

class OrientationCanvasScaler : public AbstractOrientationScaler {
 public:
  Engine::WeakPtr<Engine::Canvas> canvas;

  void Init() override;
  bool TestScaleElement() override { return canvas.Get() != nullptr; }
  void SetScaling(float value) override;
};

}  // namespace Mirvel::UI
