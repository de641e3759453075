#include "screens/OnboardingScreen.h"

#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/World.h"
#include "screens/OnboardingScreenMedia.h"

namespace Mirvel::Screens {

void OnboardingScreen::EnablePage() {
  if (enabled_) return;
  enabled_ = true;
  FollowEnabled();
  if (!screenMedia.Get())
    if (auto* own = GetNode().GetComponent<OnboardingScreenMedia>()) screenMedia = own->Weak<OnboardingScreenMedia>();
  if (OnboardingScreenMedia* media = screenMedia.Get()) media->EnableMedia();
}

void OnboardingScreen::DisablePage() {
  if (!enabled_) return;
  enabled_ = false;
  FollowEnabled();
  if (OnboardingScreenMedia* media = screenMedia.Get()) media->DisableMedia();
}

// The flow moves on faster than a fade: a change that comes while the page
// animates is taken up when the animation ends.
void OnboardingScreen::FollowEnabled() {
  if (IsShowing() || IsHiding() || isVisible == enabled_) return;
  Show(enabled_, [this] {
    (void)GetWorld().GetScheduler().NextFrame([this] { FollowEnabled(); }, Anchor().Flag());
  });
}

}  // namespace Mirvel::Screens
