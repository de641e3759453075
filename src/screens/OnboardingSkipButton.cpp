/*
 * Awake wires two bridge events to ShowControl, and IsControlShown reads the same child back. The
 * handlers reach the component through a weak handle and test the debug flag at each event, not at
 * subscription. A node without children is reported as not shown, and showing it does nothing.
 */
#include "screens/OnboardingSkipButton.h"

#include "engine/Node.h"
#include "engine/PlayerPreferences.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "screens/OnboardingEventsHandler.h"

namespace Mirvel::Screens {

bool OnboardingSkipButton::IsControlShown() const {
  const auto& children = GetNode().Children();
  return !children.empty() && children.front()->ActiveSelf();
}

void OnboardingSkipButton::ShowControl(bool shown) {
  const auto& children = GetNode().Children();
  if (!children.empty()) children.front()->SetActive(shown);
}

void OnboardingSkipButton::Awake() {
  if (!eventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInParent<OnboardingEventsHandler>(true))
      eventsHandler = bridge->Weak<OnboardingEventsHandler>();
  OnboardingEventsHandler* bridge = eventsHandler.Get();
  if (!bridge) return;
  auto weak = Weak<OnboardingSkipButton>();
  Listen(bridge->OnOnboardingStarted, [weak] {
    OnboardingSkipButton* self = weak.Get();
    if (!self || !General::Logger::GetBuildFlags().debugBuild) return;
    // A key that was never stored reads as 1, so a first run keeps the control hidden; a stored 0
    // shows it.
    if (self->GetWorld().Prefs().GetInt(kShowStartOnboardingKey, 1) == 0) self->ShowControl(true);
  });
  Listen(bridge->OnOnboardingCompleted, [weak] {
    OnboardingSkipButton* self = weak.Get();
    if (self && General::Logger::GetBuildFlags().debugBuild) self->ShowControl(false);
  });
}

}  // namespace Mirvel::Screens
