// ImageAspectLayoutFitter: asks the layout for the height at which its
// image's sprite shows at its own aspect over the rectangle's current width
// (preferred height = width / (sprite width / sprite height)).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractAspectFitter.h"

namespace Mirvel::UI {

class ImageAspectLayoutFitter : public AbstractAspectFitter {
 public:
  void UpdatePreferredSize() override;

 protected:
  void Awake() override;

 private:
  Engine::WeakPtr<Engine::Image> _imageComponent;
  Engine::WeakPtr<Engine::LayoutElement> _layoutElementComponent;
};

}  // namespace Mirvel::UI
