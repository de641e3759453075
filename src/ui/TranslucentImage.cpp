#include "ui/TranslucentImage.h"

#include "engine/Material.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::UI {

void TranslucentImageSource::LateUpdate() {
  if (!capture) return;
  const double now = GetWorld().GetClock().UnscaledTime();
  if (blursPerSecond > 0.0 && now - lastBlur_ < 1.0 / blursPerSecond) return;
  std::shared_ptr<const Engine::Texture2D> picture = capture();
  if (!picture) return;
  const int w = static_cast<int>(downsample * picture->Width());
  const int h = static_cast<int>(downsample * picture->Height());
  if (!Engine::Texture2D::IsValidSize(w, h)) return;
  if (!blurred_ || blurred_->Width() != w || blurred_->Height() != h)
    blurred_ = std::make_shared<Engine::Texture2D>(w, h, Engine::TextureFormat::RGBA32, false);
  if (BlurInto(*picture, *blurred_, blur)) {
    ++blurCount_;
    lastBlur_ = now;
  }
}

void TranslucentImage::LateUpdate() {
  TranslucentImageSource* s = source.Get();
  if (material && s && s->Blurred()) material->SetTexture("_MainTex", s->Blurred());
}

}  // namespace Mirvel::UI
