// OnboardingCollaborators: what the onboarding needs of parts that live in
// the app above it (the bottom sheet's layout and canvas, the map start, the
// intro audio, the cloud backend's analytics) and the onboarding's video
// player, each as the least it calls. The scene builder
// sets weak handles on OnboardingController; an unset or gone handle gets
// the neutral behaviour written next to each, so the onboarding runs alone.
// Thread rules: main thread only; every completion runs on the main thread,
// exactly once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/LayoutPreference.h"

namespace Mirvel::Engine {
struct VideoClip;
}

namespace Mirvel::Screens {

// The point-of-interest bottom sheet. Without one there is no sheet to
// cover, raise, hide or lay out: the onboarding canvas keeps its order.
class IOnboardingBottomSheet {
 public:
  virtual ~IOnboardingBottomSheet() = default;
  virtual int CanvasSortOrder() const = 0;
  virtual void SetCanvasSortOrder(int order) = 0;
  virtual UI::LayoutPreference PortraitPreference() const = 0;
  virtual UI::LayoutPreference LandscapePreference() const = 0;
  virtual void SetPortraitPreference(const UI::LayoutPreference& preference) = 0;
  virtual void SetLandscapePreference(const UI::LayoutPreference& preference) = 0;
  // Hides the sheet fully; onHidden runs once it is hidden.
  virtual void HideFully(std::function<void()> onHidden) = 0;
};

// The app's composition root and media. Without it the map is not started
// and no intro audio plays.
class IOnboardingApp {
 public:
  virtual ~IOnboardingApp() = default;
  // Starts the location sensors and, for a persona with the map right,
  // shows the map under the onboarding.
  virtual void InitMap() = 0;
  virtual void PlayIntroAudio() = 0;
};

// The cloud backend's analytics. Without it nothing is reported.
class IOnboardingAnalytics {
 public:
  virtual ~IOnboardingAnalytics() = default;
  virtual void FinishedOnboardingAnalytics(int seconds) = 0;
  // The swipe pages reached when the app quit.
  virtual void OnboardingProgressOnQuitAnalytics(int progress) = 0;
  // The permission page on screen when the app quit.
  virtual void OnboardingProgressOnQuitAnalytics(const std::string& pageName) = 0;
};

// The onboarding's video player (page videos); OnboardingVideoPlayer serves
// it. Without it nothing plays and the video controls do nothing.
class IOnboardingVideo {
 public:
  virtual ~IOnboardingVideo() = default;
  virtual void ReplayVideo() = 0;
  virtual void ToggleVideoAudio() = 0;
  virtual void StopVideoPlayer() = 0;
  virtual void RetryStreaming() = 0;
  virtual void PlayClip(const std::shared_ptr<const Engine::VideoClip>& clip, bool loop) = 0;
  virtual void PlayUrl(const std::string& address, bool loop) = 0;
  virtual void PlayStorage(const std::string& path, bool loop) = 0;
};

}  // namespace Mirvel::Screens
