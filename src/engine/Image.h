// Image: a UI graphic showing a sprite (a shared texture; none shows the
// plain colour). Simple images show it whole; filled images show the part
// given by fillAmount (0..1, values outside are clamped) along the fill
// method, as progress bars do. preserveAspect keeps the sprite's ratio
// inside the rectangle (see DrawnRect).
//
// As a layout element it asks for the sprite's size in pixels (none: 0);
// changing the sprite or the type marks the layout for rebuild.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Graphic.h"
#include "engine/ILayoutElement.h"
#include "engine/Rect.h"

namespace Mirvel::Engine {

class Texture2D;

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic, public ILayoutElement {
 public:
  const std::shared_ptr<Texture2D>& Sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Texture2D> sprite);
  ImageType Type() const { return type_; }
  void SetType(ImageType type);
  float FillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);
  FillMethod GetFillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod method) { fillMethod_ = method; }
  // Which edge or corner the fill starts from (0 = left / bottom).
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool PreserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool preserve) { preserveAspect_ = preserve; }

  // The part of the own rectangle (local units) the sprite covers: the whole
  // rectangle, or with preserveAspect and a sprite the largest centred area
  // of the sprite's ratio.
  Engine::Rect DrawnRect() const;

  float MinWidth() const override { return 0.0f; }
  float MinHeight() const override { return 0.0f; }
  float PreferredWidth() const override;
  float PreferredHeight() const override;
  float FlexibleWidth() const override { return -1.0f; }
  float FlexibleHeight() const override { return -1.0f; }

 private:
  std::shared_ptr<Texture2D> sprite_;
  ImageType type_ = ImageType::Simple;
  FillMethod fillMethod_ = FillMethod::Radial360;
  float fillAmount_ = 1.0f;
  bool preserveAspect_ = false;
};

}  // namespace Mirvel::Engine
