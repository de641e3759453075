// OnboardingScreen: one page of the permission onboarding, shown while the
// flow's state graph is in the state of the same name (the scene enables
// and disables it as the graph moves). Enabling shows the page and starts
// its background media; disabling hides it and stops the media. The flow's
// steps themselves (asking, evaluating, going back) are the graph's hooks,
// so a page adds no step of its own, except the volume page: while it is
// enabled it reads the device's music volume every 0.1 s (the slider
// follows it unless the visitor drags it) and moves on by itself (Next)
// once the volume is half or more; releasing the slider sets the volume;
// while the phone's silent switch is on, its unmute prompt shows.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/Slider.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Screens {

class OnboardingEventsHandler;
class OnboardingScreenMedia;

// The page kinds whose step is the page's own (the others are graph hooks).
enum class SpecialScreenType : int { None = 0, VolumeSlider = 3, Complete = 5 };

class OnboardingScreen : public UI::AbstractViewController {
 public:
  static constexpr float kEnoughVolume = 0.5f;
  static constexpr double kVolumePollSeconds = 0.1;

  Engine::WeakPtr<OnboardingScreenMedia> screenMedia;
  // Found among the parents when unset.
  Engine::WeakPtr<OnboardingEventsHandler> onboardingEventsHandler;
  SpecialScreenType specialScreenType = SpecialScreenType::None;
  Engine::WeakPtr<Engine::Slider> volumeSlider;
  // Shown while the phone's silent switch is on (the platform's detector).
  Engine::WeakPtr<Engine::Node> unmutePrompt;
  bool interactingWithSlider = false;

  void EnablePage();
  void DisablePage();
  bool IsEnabledPage() const { return enabled_; }

  void NextButton();
  void SliderInteractionStarted();
  void SliderInteractionStopped();
  void OnMuteSwitchChanged(bool muted);

  static constexpr const char* kNoBridgeError = "A OnboardingEventsHandler should be attached to the StateMachine";

 protected:
  // Without a bridge set or among its parents, logs kNoBridgeError: its
  // controls then have nothing to raise.
  void Awake() override;
  void OnDestroy() override;

 private:
  void FollowEnabled();
  void StartVolumeRoutine();
  void StopVolumeRoutine();
  bool enabled_ = false;
  Engine::ScheduleHandle volumePoll_;
  Engine::ScheduleHandle sliderRelease_;
  Engine::EventToken muteToken_;
};

}  // namespace Mirvel::Screens
