// OnboardingStandIn: the first-run onboarding until the app screens build
// it. It never shows itself; as onboarding does when it decides not to
// show, it sends LocationOnboardingFinishedMsg finishDelaySeconds after it
// starts (a negative delay sends nothing). `visible` may be set by tests.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "ui/IOnboardingController.h"
#include "engine/Component.h"

namespace Mirvel::App {

class OnboardingStandIn : public Engine::Component, public General::IOnboardingController {
 public:
  double finishDelaySeconds = 1.0;
  bool visible = false;

  bool IsVisible() const override { return visible; }

 protected:
  void Start() override;
};

}  // namespace Mirvel::App
