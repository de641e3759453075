// IOnboardingController: whether the first-run onboarding is on screen, as
// the splash asks before showing the point-of-interest panel. Implemented by
// the app screens (a stand-in until then). Thread rules: main thread only.
#pragma once

namespace Mirvel::General {

class IOnboardingController {
 public:
  virtual ~IOnboardingController() = default;
  virtual bool IsVisible() const = 0;
};

}  // namespace Mirvel::General
