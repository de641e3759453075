/*
 * Keeps one page's visibility, media and volume step in line with a single flag, enabled_.
 * EnablePage and DisablePage set that flag and act only when it changes; FollowEnabled then brings
 * the slower show and hide animations after it. On the volume page, a scheduled poll reads the
 * device volume and ends in NextButton, which hands the step to the bridge. The poll and the
 * slider handlers share interactingWithSlider, which decides who may move the slider.
 */
#include "screens/OnboardingScreen.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/World.h"
#include "platform/device/MuteSwitchDetector.h"
#include "platform/device/SimulatedDevice.h"
#include "screens/AndroidNativeVolume.h"
#include "screens/OnboardingController.h"
#include "screens/OnboardingEventsHandler.h"
#include "screens/OnboardingScreenMedia.h"

namespace Mirvel::Screens {

void OnboardingScreen::EnablePage() {
  if (enabled_) return;
  enabled_ = true;
  FollowEnabled();
  if (!screenMedia.Get())
    if (auto* own = GetNode().GetComponent<OnboardingScreenMedia>()) screenMedia = own->Weak<OnboardingScreenMedia>();
  if (OnboardingScreenMedia* media = screenMedia.Get()) media->EnableMedia();
  if (specialScreenType == SpecialScreenType::VolumeSlider) {
    auto& muteSwitch = Platform::Device::MuteSwitchDetector::Of(GetWorld());
    // The handler holds a plain this, so the token is removed again in DisablePage and OnDestroy.
    muteToken_.Remove();
    muteToken_ = muteSwitch.OnMuteSwitchChanged.Subscribe([this](bool muted) { OnMuteSwitchChanged(muted); });
    // A switch already on when the page opens asks too.
    OnMuteSwitchChanged(muteSwitch.IsMuted());
    StartVolumeRoutine();
  }
  // A flow opened only for the missing permissions ends as soon as they are
  // settled; a full replay of the onboarding keeps the page for its control.
  if (specialScreenType == SpecialScreenType::Complete &&
      GetWorld().Prefs().GetInt(OnboardingController::kOnlyPermissionsKey, 0) == 1)
    if (OnboardingEventsHandler* bridge = onboardingEventsHandler.Get()) bridge->OnboardingCompleted();
}

void OnboardingScreen::DisablePage() {
  if (!enabled_) return;
  enabled_ = false;
  FollowEnabled();
  if (OnboardingScreenMedia* media = screenMedia.Get()) media->DisableMedia();
  if (specialScreenType == SpecialScreenType::VolumeSlider) {
    // Also clears the dragging flag, so a reopened page's slider follows the volume from the
    // start.
    StopVolumeRoutine();
    muteToken_.Remove();
    if (Engine::Node* prompt = unmutePrompt.Get()) prompt->SetActive(false);
  }
}

void OnboardingScreen::Awake() {
  UI::AbstractViewController::Awake();
  if (!onboardingEventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInParent<OnboardingEventsHandler>(true))
      onboardingEventsHandler = bridge->Weak<OnboardingEventsHandler>();
  if (!onboardingEventsHandler.Get()) Engine::Log::Error(kNoBridgeError);
}

void OnboardingScreen::OnDestroy() {
  muteToken_.Remove();
  UI::AbstractViewController::OnDestroy();
}

void OnboardingScreen::NextButton() {
  // The reference is weak, so a bridge that was absent or has gone since Awake is looked up again
  // here.
  if (!onboardingEventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInParent<OnboardingEventsHandler>(true))
      onboardingEventsHandler = bridge->Weak<OnboardingEventsHandler>();
  if (OnboardingEventsHandler* bridge = onboardingEventsHandler.Get()) bridge->NextButtonClicked();
}

void OnboardingScreen::StartVolumeRoutine() {
  // Ends a poll still running, so there is one at a time.
  StopVolumeRoutine();
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // One frame for the page to settle, then the first look; a page loud
  // enough already moves on at once.
  volumePoll_ = scheduler.NextFrame(
      [this] {
        // Returns before the repeating poll exists, so nothing is left to abort. Otherwise
        // volumePoll_ passes from the one-frame wait to the poll, and StopVolumeRoutine can end
        // either through the same handle.
        if (AndroidNativeVolume::GetSystemVolume() >= kEnoughVolume) return NextButton();
        volumePoll_ = GetWorld().GetScheduler().Every(
            kVolumePollSeconds,
            [this] {
              const float volume = AndroidNativeVolume::GetSystemVolume();
              if (volume >= kEnoughVolume) {
                // Stopped before moving on, so that Next is not raised again at the next tick. A
                // drag does not hold this back: the volume is compared before
                // interactingWithSlider is looked at.
                StopVolumeRoutine();
                return NextButton();
              }
              // Set without notifying, so following the device does not pass for a change made by
              // the visitor.
              if (Engine::Slider* slider = volumeSlider.Get(); slider && !interactingWithSlider)
                slider->SetValueWithoutNotify(volume);
            },
            kVolumePollSeconds, Anchor().Flag());
      },
      Anchor().Flag());
}

void OnboardingScreen::StopVolumeRoutine() {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(volumePoll_);
  scheduler.Abort(sliderRelease_);
  interactingWithSlider = false;
}

void OnboardingScreen::SliderInteractionStarted() { interactingWithSlider = true; }

void OnboardingScreen::SliderInteractionStopped() {
  if (Engine::Slider* slider = volumeSlider.Get())
    AndroidNativeVolume::SetSystemVolume(Platform::Device::SimulatedDevice::Of(GetWorld()), slider->Value());
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // The flag stays set for one more poll interval (0.1 s) after release, so the slider is not
  // pulled back to an older reading. A second release starts that wait anew.
  scheduler.Abort(sliderRelease_);
  sliderRelease_ = scheduler.After(kVolumePollSeconds, [this] { interactingWithSlider = false; }, Anchor().Flag());
}

void OnboardingScreen::OnMuteSwitchChanged(bool muted) {
  if (Engine::Node* prompt = unmutePrompt.Get()) prompt->SetActive(muted);
}

// The flow moves on faster than a fade: a change that comes while the page
// animates is taken up when the animation ends.
void OnboardingScreen::FollowEnabled() {
  // Example: DisablePage during the show animation returns here. When the animation ends, the next
  // frame's call finds isVisible still true and enabled_ false, and starts the hide. Once the two
  // agree, the chain ends.
  if (IsShowing() || IsHiding() || isVisible == enabled_) return;
  Show(enabled_, [this] {
    (void)GetWorld().GetScheduler().NextFrame([this] { FollowEnabled(); }, Anchor().Flag());
  });
}

}  // namespace Mirvel::Screens
