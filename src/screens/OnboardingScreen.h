// OnboardingScreen: one page of the permission onboarding, shown while the
// flow's state graph is in the state of the same name (the scene enables
// and disables it as the graph moves). Enabling shows the page and starts
// its background media; disabling hides it and stops the media. The flow's
// steps themselves (asking, evaluating, going back) are the graph's hooks,
// so a page adds no step of its own.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Screens {

class OnboardingScreenMedia;

class OnboardingScreen : public UI::AbstractViewController {
 public:
  Engine::WeakPtr<OnboardingScreenMedia> screenMedia;

  void EnablePage();
  void DisablePage();
  bool IsEnabledPage() const { return enabled_; }

 private:
  void FollowEnabled();
  bool enabled_ = false;
};

}  // namespace Mirvel::Screens
