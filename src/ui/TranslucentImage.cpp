/*
 * Images ask and sources answer: a visible image sets its source's request flag in LateUpdate, and
 * the source blurs in its own. The flag stays up until a blur succeeds, so a request made after
 * the source's turn waits for the next frame. The image meanwhile shows the last finished copy.
 */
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
  // At 10 blurs a second, a request 0.04 s after the last blur waits here until 0.1 s have passed.
  // A rate of 0 or less lifts the limit.
  if (blursPerSecond > 0.0 && now - lastBlur_ < 1.0 / blursPerSecond) return;
  std::shared_ptr<const Engine::Texture2D> picture = capture();
  if (!picture) return;
  const int w = static_cast<int>(downsample * picture->Width());
  const int h = static_cast<int>(downsample * picture->Height());
  if (!Engine::Texture2D::IsValidSize(w, h)) return;
  if (!blurred_ || blurred_->Width() != w || blurred_->Height() != h)
    blurred_ = std::make_shared<Engine::Texture2D>(w, h, Engine::TextureFormat::RGBA32, false);
  // A failed blur leaves the flag and the time alone, so the next frame tries again.
  if (BlurInto(*picture, *blurred_, blur)) {
    ++blurCount_;
    lastBlur_ = now;
    requested_ = false;
  }
}

bool TranslucentImage::OnScreen() {
  const std::uint64_t changes = Engine::CanvasGroup::Changes();
  const std::uint64_t stamp = GetNode().WorldPoseStamp();
  bool known = changes == groupsSeenAt_ && stamp == groupsStamp_;
  if (known) {
    for (const auto& weak : groupsAbove_) {
      const Engine::CanvasGroup* group = weak.Get();
      // A group destroyed since: another one on its node may take its place.
      if (!group) {
        known = false;
        break;
      }
      if (group->Alpha() <= 0.0f) return false;
    }
    if (known) return true;
  }
  groupsAbove_.clear();
  groupsSeenAt_ = changes;
  groupsStamp_ = stamp;
  bool shown = true;
  // The walk goes on past a transparent group: the cached pass above needs the complete list.
  for (Engine::Node* n = &GetNode(); n; n = n->Parent())
    if (auto* group = n->GetComponent<Engine::CanvasGroup>()) {
      groupsAbove_.push_back(group->Weak<Engine::CanvasGroup>());
      if (group->Alpha() <= 0.0f) shown = false;
    }
  return shown;
}

void TranslucentImage::LateUpdate() {
  TranslucentImageSource* s = source.Get();
  if (s && Alpha() > 0.0f && OnScreen()) s->RequestBlur();
  if (material && s && s->Blurred()) material->SetTexture("_MainTex", s->Blurred());
}

}  // namespace Mirvel::UI
