// OnboardingRetryStreaming: the panel an onboarding page shows when its
// streamed video found no internet. Its node's first child is the panel;
// `button` the retry control, which asks the bridge to check the connection
// again. The panel shows on the bridge's NoInternetAvailable and hides when
// the visitor retries, moves on or skips, or a video starts.
//
// It subscribes to the bridge once, when created, and unsubscribes when
// destroyed; without a bridge among its parents it does nothing.
// Owner: its node, below the bridge's. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Screens {

class OnboardingEventsHandler;

class OnboardingRetryStreaming : public Engine::Component {
 public:
  static constexpr double kButtonBackAfter = 0.5;

  Engine::WeakPtr<Engine::Node> button;
  // When unset, the first one among the parents.
  Engine::WeakPtr<OnboardingEventsHandler> eventsHandler;

  bool IsPanelShown() const;
  // The retry control goes for half a second, so one tap asks once.
  void HideButton();
  void ShowButton();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void ShowPanel(bool show);
  Engine::Node* Panel() const;

  Engine::ScheduleHandle buttonBack_;
};

}  // namespace Mirvel::Screens
