// PermissionOnboardingSpinner: the loading spinner of the onboarding's
// videos: the image on its own node, shown while a stored or streamed video
// loads and while a playing video has stalled for more than kStallFrames
// frames; hidden once the video starts, advances or reaches its end, and
// when the visitor moves on or skips. Hidden when created.
//
// It subscribes to the bridge once, when created, and removes those
// subscriptions when destroyed.
// Owner: its node, below the bridge's. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Graphic;
}

namespace Mirvel::Screens {

class OnboardingEventsHandler;

class PermissionOnboardingSpinner : public Engine::Component {
 public:
  // Stalled frames a video may have before the spinner shows.
  static constexpr int kStallFrames = 4;

  // Set in the scene; when unset, the first one among the parents.
  Engine::WeakPtr<OnboardingEventsHandler> eventsHandler;

  bool IsShown() const;

 protected:
  void Awake() override;

 private:
  void Show(bool show);
  Engine::Graphic* Spinner() const;
};

}  // namespace Mirvel::Screens
