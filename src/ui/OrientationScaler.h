// OrientationScaler: an orientation scaler that scales its node's UI
// rectangle uniformly (local scale = value on all three axes).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/RectTransform.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractOrientationScaler.h"

namespace Mirvel::UI {

class OrientationScaler : public AbstractOrientationScaler {
 public:
  void Init() override;
  bool TestScaleElement() override { return _rectTransform.Get() != nullptr; }
  void SetScaling(float value) override;

 private:
  Engine::WeakPtr<Engine::RectTransform> _rectTransform;
};

}  // namespace Mirvel::UI
