/*
 * Toggles a panel in answer to the bridge's events and, apart from it, a retry control inside a
 * short lock-out. Awake makes all the subscriptions, and their handlers hold weak references, so a
 * late event finds nothing to act on.
 */
#include "screens/OnboardingRetryStreaming.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "screens/OnboardingEventsHandler.h"

namespace Mirvel::Screens {

Engine::Node* OnboardingRetryStreaming::Panel() const {
  const auto& children = GetNode().Children();
  return children.empty() ? nullptr : children.front();
}

bool OnboardingRetryStreaming::IsPanelShown() const {
  const Engine::Node* panel = Panel();
  return panel && panel->ActiveSelf();
}

void OnboardingRetryStreaming::ShowPanel(bool show) {
  if (Engine::Node* panel = Panel()) panel->SetActive(show);
}

void OnboardingRetryStreaming::Awake() {
  if (!eventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInParent<OnboardingEventsHandler>(true))
      eventsHandler = bridge->Weak<OnboardingEventsHandler>();
  OnboardingEventsHandler* bridge = eventsHandler.Get();
  if (!bridge) return;
  auto weak = Weak<OnboardingRetryStreaming>();
  // Takes arguments of whatever kind, so one handler fits events with different signatures.
  auto hide = [weak](auto&&...) {
    if (OnboardingRetryStreaming* self = weak.Get()) self->ShowPanel(false);
  };
  Listen(bridge->OnNoInternetAvailable, [weak] {
    OnboardingRetryStreaming* self = weak.Get();
    if (!self) return;
    self->ShowPanel(true);
    // A new failure may come while the control is still hidden, so it is brought back at once.
    self->ShowButton();
  });
  Listen(bridge->OnRetryStreaming, hide);
  Listen(bridge->OnNextButton, hide);
  Listen(bridge->OnVideoStarted, hide);
  Listen(bridge->OnSkipButton, hide);
}

void OnboardingRetryStreaming::OnDestroy() { GetWorld().GetScheduler().Abort(buttonBack_); }

void OnboardingRetryStreaming::HideButton() {
  if (Engine::Node* control = button.Get()) control->SetActive(false);
  // Drops the timer of an earlier call: after calls at 0 s and 0.3 s the control returns at 0.8 s,
  // not at 0.5 s.
  GetWorld().GetScheduler().Abort(buttonBack_);
  auto weak = Weak<OnboardingRetryStreaming>();
  buttonBack_ = GetWorld().GetScheduler().After(
      kButtonBackAfter,
      [weak] {
        if (OnboardingRetryStreaming* self = weak.Get()) self->ShowButton();
      },
      Anchor().Flag());
}

void OnboardingRetryStreaming::ShowButton() {
  if (Engine::Node* control = button.Get()) control->SetActive(true);
}

}  // namespace Mirvel::Screens
