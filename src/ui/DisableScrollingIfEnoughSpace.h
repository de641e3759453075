// DisableScrollingIfEnoughSpace: stops a scroll area from bouncing when its
// text fits: kSettleSeconds after it starts and after every settled screen
// change, the scroll area becomes Clamped when the viewport is at least as
// high as the text's rectangle, and Elastic otherwise. The delay gives the
// text's size fitting time to follow the new width.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/RectTransform.h"
#include "engine/Scheduler.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class DisableScrollingIfEnoughSpace : public Engine::Component {
 public:
  static constexpr double kSettleSeconds = 1.0;

  // The node's scroll area when unset.
  Engine::WeakPtr<Engine::ScrollRect> scrollRect;
  Engine::WeakPtr<Engine::Text> contentText;
  Engine::WeakPtr<Engine::RectTransform> viewport;

  void DisableScrolling();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void Apply();

  Engine::EventToken dimensionsToken_;
  Engine::ScheduleHandle pending_;
};

}  // namespace Mirvel::UI
