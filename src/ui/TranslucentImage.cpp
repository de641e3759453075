#include "ui/TranslucentImage.h"

#include "engine/CanvasGroup.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::UI {

void TranslucentImageSource::LateUpdate() {
  if (!capture || !requested_) return;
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
    requested_ = false;
  }
}

namespace {
bool OnScreen(const Engine::Node& node) {
  for (const Engine::Node* n = &node; n; n = n->Parent())
    if (const auto* group = n->GetComponent<Engine::CanvasGroup>(); group && group->Alpha() <= 0.0f) return false;
  return true;
}
}  // namespace

void TranslucentImage::LateUpdate() {
  TranslucentImageSource* s = source.Get();
  if (s && Alpha() > 0.0f && OnScreen(GetNode())) s->RequestBlur();
  if (material && s && s->Blurred()) material->SetTexture("_MainTex", s->Blurred());
}

}  // namespace Mirvel::UI
