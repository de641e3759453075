// TextSameSizer: gives a text (thisText, else the node's own) the font size
// of another (toCopy), so labels side by side read alike after the source
// sized itself. The text is hidden while the size is taken and fades in
// after; with Grow it also pops: from size 10 up to 1.03 times the source's
// size in 0.2 s, then down to it in 0.4 s.
//
// Becoming active hides the text and copies two frames later (CopySize waits
// a frame itself); when an orientation detector exists at start, every
// settled screen change copies and fades in again. A new copy or fade stops
// the one still running, so two never fight over the same text.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/Text.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class TextSameSizer : public Engine::Component {
 public:
  enum class Animation { Grow = 0, None = 1 };

  static constexpr float kGrowStartSize = 10.0f;
  static constexpr float kOvershoot = 1.03f;
  static constexpr double kGrowSeconds = 0.2;
  static constexpr double kSettleSeconds = 0.4;
  static constexpr double kFadeSeconds = 0.4;

  Engine::WeakPtr<Engine::Text> toCopy;
  Animation animation = Animation::Grow;
  Engine::WeakPtr<Engine::Text> thisText;

  void CopySize();
  void FadeIn();

 protected:
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void ApplyCopy();
  void HideNow();

  Engine::ScheduleHandle pendingCopy_;
  Engine::TweenHandle fade_;
  Engine::TweenHandle size_;
  Engine::EventToken copyToken_;
  Engine::EventToken fadeToken_;
};

}  // namespace Mirvel::UI
