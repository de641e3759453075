/*
 * Sends the message that onboarding has finished after a set delay; zero still goes through the
 * scheduler, a negative delay sends nothing.
 */
#include "app/OnboardingStandIn.h"

#include "engine/World.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"

namespace Mirvel::App {

void OnboardingStandIn::Start() {
  if (finishDelaySeconds < 0) return;
  Own(GetWorld().GetScheduler().After(
      finishDelaySeconds, [] { MessageBus::Messages::Get<MessageBus::LocationOnboardingFinishedMsg>().Send(); },
      Anchor().Flag()));
}

}  // namespace Mirvel::App
