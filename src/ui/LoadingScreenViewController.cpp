/*
 * Fills a loading bar, hides the screen when AR goes off and reports leaving the app during a
 * download. Awake and Start both look for the AR switch, and the first to find it subscribes.
 */
#include "ui/LoadingScreenViewController.h"

#include "engine/Image.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"

namespace Mirvel::UI {

void LoadingScreenViewController::SetProgress(float progress) {
  // Half progress gives 0.1 + 0.9 * 0.5 = 0.55. The value is not clamped here.
  if (Engine::Image* bar = progressBar.Get()) bar->SetFillAmount(minProgress + (1.0f - minProgress) * progress);
}

void LoadingScreenViewController::Awake() {
  AbstractViewController::Awake();
  SubscribeToAR();
}

void LoadingScreenViewController::Start() {
  // The AR manager may wake after this screen in the same scene.
  SubscribeToAR();
}

void LoadingScreenViewController::SubscribeToAR() {
  if (subscribedToAR_) return;
  Engine::World::Scope scope(GetWorld());
  General::IARSwitch* ar = General::IARSwitch::Registered();
  if (!ar) return;
  // Set only once a switch was found, so a miss in Awake leaves Start free to try again and a hit
  // is not subscribed twice.
  subscribedToAR_ = true;
  Listen(ar->OnARChanged(), [this](bool enabled) {
    if (!enabled) Hide();
  });
}

void LoadingScreenViewController::OnApplicationFocus(bool hasFocus) {
  if (hasFocus || !downloading) return;
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent(kMinimizedEvent, "");
}

void LoadingScreenViewController::OnApplicationQuit() {
  if (!downloading) return;
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent(kExitedEvent, "");
}

}  // namespace Mirvel::UI
