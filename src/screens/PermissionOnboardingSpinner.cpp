/*
 * Turns bridge events into one image's enabled flag. Awake hides the image before it looks for the
 * bridge, so the spinner starts hidden even when there is none. Spinner finds the image anew on
 * each call; without one, Show does nothing and IsShown is false.
 */
#include "screens/PermissionOnboardingSpinner.h"

#include "engine/Graphic.h"
#include "engine/Node.h"
#include "screens/OnboardingEventsHandler.h"

namespace Mirvel::Screens {

Engine::Graphic* PermissionOnboardingSpinner::Spinner() const { return GetNode().GetComponent<Engine::Graphic>(); }

bool PermissionOnboardingSpinner::IsShown() const {
  const Engine::Graphic* image = Spinner();
  return image && image->Enabled();
}

void PermissionOnboardingSpinner::Show(bool show) {
  if (Engine::Graphic* image = Spinner()) image->SetEnabled(show);
}

void PermissionOnboardingSpinner::Awake() {
  Show(false);
  if (!eventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInParent<OnboardingEventsHandler>(true))
      eventsHandler = bridge->Weak<OnboardingEventsHandler>();
  OnboardingEventsHandler* bridge = eventsHandler.Get();
  if (!bridge) return;
  auto weak = Weak<PermissionOnboardingSpinner>();
  // Builds a handler with the wanted state fixed in it; it accepts and ignores whatever arguments
  // an event passes, so the events need not agree in signature.
  auto to = [weak](bool show) {
    return [weak, show](auto&&...) {
      if (PermissionOnboardingSpinner* self = weak.Get()) self->Show(show);
    };
  };
  Listen(bridge->OnStartedLoadingVideo, to(true));
  Listen(bridge->OnVideoNotPlaying, [weak](int frames) {
    // A report of 4 changes nothing; 5 is the first to show the image.
    if (PermissionOnboardingSpinner* self = weak.Get(); self && frames > kStallFrames) self->Show(true);
  });
  Listen(bridge->OnVideoStarted, to(false));
  Listen(bridge->OnNextButton, to(false));
  Listen(bridge->OnSkipButton, to(false));
  Listen(bridge->OnVideoPlaying, to(false));
  Listen(bridge->OnLoopPointReached, to(false));
}

}  // namespace Mirvel::Screens
