// OnboardingSkipButton: the debug builds' skip control of the onboarding.
// Its node's first child is the control (it asks the bridge's
// OnboardingSkippedDebug). The control shows when the bridge starts a flow
// on a device that finished the onboarding before ("showStartOnboarding"
// is 0), and hides when the bridge completes it; in other builds (the
// logger's build flags, asked at each event) it stays hidden.
//
// It subscribes to the bridge once, when created (the bridge among its
// parents when none is set), and unsubscribes when destroyed; without a
// bridge it does nothing. Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Screens {

class OnboardingEventsHandler;

class OnboardingSkipButton : public Engine::Component {
 public:
  static constexpr const char* kShowStartOnboardingKey = "showStartOnboarding";

  Engine::WeakPtr<OnboardingEventsHandler> eventsHandler;

  bool IsControlShown() const;

 protected:
  void Awake() override;

 private:
  void ShowControl(bool shown);
};

}  // namespace Mirvel::Screens
