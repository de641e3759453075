/*
 * Copies a font size from one text to another across frames, with fade and size tweens around it.
 * OnEnable waits a frame and calls CopySize, which waits another and calls ApplyCopy; that sets or
 * animates the size and starts FadeIn. The handles pendingCopy_, fade_ and size_ name the latest
 * run of each kind, so that a later call can cancel it.
 */
#include "ui/TextSameSizer.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

void TextSameSizer::OnEnable() {
  if (!thisText.Get())
    if (auto* own = GetNode().GetComponent<Engine::Text>()) thisText = own->Weak<Engine::Text>();
  HideNow();
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(pendingCopy_);
  pendingCopy_ = scheduler.NextFrame([this] { CopySize(); }, Anchor().Flag());
}

void TextSameSizer::Start() {
  // Without a detector the text still copies whenever it is enabled; just the refresh on screen
  // changes is left out.
  if (!DetectDeviceOrientationChange::isInstantiated()) return;
  if (auto* detector = DetectDeviceOrientationChange::Instance()) {
    copyToken_ = detector->OnDimensionsChanged.Subscribe([this] { CopySize(); });
    fadeToken_ = detector->OnDimensionsChanged.Subscribe([this] { FadeIn(); });
  }
}

void TextSameSizer::OnDestroy() {
  // The handlers capture this directly, so the subscriptions have to end before the component
  // does.
  copyToken_.Remove();
  fadeToken_.Remove();
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(fade_);
  tweens.Kill(size_);
}

void TextSameSizer::HideNow() {
  GetWorld().Tweens().Kill(fade_);
  if (Engine::Text* text = thisText.Get()) text->SetAlpha(0.0f);
}

void TextSameSizer::CopySize() {
  HideNow();
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(pendingCopy_);
  pendingCopy_ = scheduler.NextFrame([this] { ApplyCopy(); }, Anchor().Flag());
}

void TextSameSizer::ApplyCopy() {
  const Engine::Text* source = toCopy.Get();
  Engine::Text* text = thisText.Get();
  // Returning here starts no fade, so with no source the text keeps the alpha it has.
  if (!source || !text) return;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(size_);
  if (animation == Animation::None) {
    text->SetFontSize(source->FontSize());
    FadeIn();
    return;
  }
  text->SetFontSize(kGrowStartSize);
  FadeIn();
  // Read once: a source that changes its size during the tweens is not followed. With a source at
  // 40 the text grows from 10 to 41.2 and then settles at 40.
  const float target = source->FontSize();
  Engine::WeakPtr<Engine::Text> weak = thisText;
  auto setSize = [weak](float size) {
    if (Engine::Text* t = weak.Get()) t->SetFontSize(size);
  };
  // Each step of the sequence starts from where the text is when it begins.
  size_ = tweens.Float(kGrowStartSize, target * kOvershoot, kGrowSeconds, setSize)
              .SetTarget(text->Anchor().Flag())
              .OnComplete([this, weak, target, setSize] {
                Engine::Text* t = weak.Get();
                if (!t) return;
                // size_ now names the settling step, so a Kill from ApplyCopy or OnDestroy reaches
                // whichever step is running.
                size_ = GetWorld().Tweens().Float(t->FontSize(), target, kSettleSeconds, setSize)
                            .SetTarget(t->Anchor().Flag())
                            .Handle();
              })
              .Handle();
}

void TextSameSizer::FadeIn() {
  // Stops the earlier fade and puts alpha at 0, where the new tween begins.
  HideNow();
  Engine::Text* text = thisText.Get();
  if (!text) return;
  Engine::WeakPtr<Engine::Text> weak = thisText;
  fade_ = GetWorld().Tweens()
              .Float(0.0f, 1.0f, kFadeSeconds,
                     [weak](float alpha) {
                       if (Engine::Text* t = weak.Get()) t->SetAlpha(alpha);
                     })
              .SetTarget(text->Anchor().Flag())
              .Handle();
}

}  // namespace Mirvel::UI
