// IOnboardingController: whether the first-run onboarding is on screen, as
// the splash, the toast service, the bottom sheet and the prompt window ask.
// Implemented by the app screens' onboarding controller (the app's stand-in
// until it is registered). Holders keep a weak handle; while it is unset or
// gone the onboarding counts as not visible. Thread rules: main thread only.
#pragma once

namespace Mirvel::General {

class IOnboardingController {
 public:
  virtual ~IOnboardingController() = default;
  virtual bool IsVisible() const = 0;
};

}  // namespace Mirvel::General
