// OnboardingController: the first-run onboarding. It decides at start-up
// whether to show itself, leads the visitor through the explanatory pages
// and the runtime permissions the app needs (fine location, camera,
// microphone, photo album), keeps the visitor's progress in player
// preferences, says when it is done (LocationOnboardingFinishedMsg) and
// reports analytics.
//
// Two modes, fixed at set-up from `permissionBasedOnboarding`: Swipe (pages
// on a swiper, with a pagination strip and a swipe nudge; permissions are
// asked after the last page) and Permission (one page at a time, chosen by
// the state graph behind OnboardingEventsHandler, which must be among this
// node's children; each configured permission is explained, asked,
// evaluated and, after a refusal, can be granted in the system settings).
//
// Guarantees: the set-up runs once, when the component starts, and ends
// with the start-up rule; every delay is a deferred call owned by this
// component (dropped only when it is destroyed, not by finishing); the
// settings wait gives up silently after 100 s; what the app does not provide
// (OnboardingCollaborators.h) gets the neutral behaviour.
// Example: a first start with showOnboardingAtStart in Permission mode
// opens the flow at the first missing permission; 2 s later the graph
// starts; each granted prompt moves to the next missing one; the completion
// page finishes the onboarding and the map takes over.
// Owner: the onboarding node of the main scene, for the whole run.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "frame/IPermissionRequester.h"
#include "frame/ProjectConfiguration.h"
#include "screens/OnboardingCollaborators.h"
#include "ui/IOnboardingController.h"
#include "ui/LayoutPreference.h"

namespace Mirvel::Engine {
class Canvas;
class CanvasGroup;
class Graphic;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::General {
class PermissionsManager;
}

namespace Mirvel::Screens {

class OnboardingEventsHandler;
class OnboardingPageSwiper;

enum class OnboardingMode : int { Swipe = 0, Permission = 1 };

class OnboardingController : public Engine::Component, public General::IOnboardingController {
 public:
  using OnboardingState = General::OnboardingState;
  using Permission = General::Permission;

  static constexpr const char* kProgressKey = "onboarding_progress";
  static constexpr const char* kOnlyPermissionsKey = "OnboardingOnlyPermissions";
  static constexpr const char* kPellow = "Pellow";
  static constexpr double kNotShownFinishDelay = 1.0;   // onboarding off at start
  static constexpr double kHiddenFinishDelay = 0.5;     // nothing to show, and after finishing
  static constexpr double kGraphStartDelay = 2.0;
  static constexpr double kAllowedStepDelay = 1.0;
  static constexpr double kLayoutRefreshDelay = 1.0;    // after the finished message
  static constexpr float kSettingsWaitSeconds = 100.0f;
  static constexpr double kNudgeFadeSeconds = 0.25;

  // The permission of a step by its name; Null for Complete and unknown values.
  static Permission PermissionOf(OnboardingState state);
  // Back from a permission: the step of its name, Complete for Null, none
  // for any other value (the step stays).
  static std::optional<OnboardingState> StateOf(Permission permission);

  // Set in the scene. When unset: the canvas group and the object are this
  // node's, the canvas the first in the parents, the bridge the first among
  // the children (inactive ones too), the permissions manager the world's
  // (one is added here when it has none).
  Engine::WeakPtr<Engine::CanvasGroup> canvasGroup;
  Engine::WeakPtr<Engine::Canvas> onboardingCanvas;
  Engine::WeakPtr<Engine::Node> onboardingObject;
  Engine::WeakPtr<OnboardingEventsHandler> eventsHandler;
  Engine::WeakPtr<General::PermissionsManager> permissionsManager;
  // Swipe mode.
  Engine::WeakPtr<OnboardingPageSwiper> swiper;
  Engine::WeakPtr<Engine::CanvasGroup> pagination;
  Engine::WeakPtr<Engine::Graphic> swipeNudgeImage;
  // The app's parts.
  Engine::WeakPtr<IOnboardingBottomSheet> bottomSheet;
  Engine::WeakPtr<IOnboardingApp> app;
  Engine::WeakPtr<IOnboardingAnalytics> analytics;
  // When unset in Permission mode, an OnboardingVideoPlayer on this node
  // (added at set-up when there is none).
  Engine::WeakPtr<IOnboardingVideo> video;
  // The working configuration; when unset at set-up, the published one,
  // else the defaults.
  std::shared_ptr<const General::ProjectConfiguration> settings;

  OnboardingMode onboardingMode = OnboardingMode::Swipe;
  bool isVisible = false;
  // Seconds since app start when the onboarding was last shown unforced; 0 until then.
  float onboardingStartTime = 0.0f;
  float showSwipeNudgeAfterSeconds = 10.0f;
  bool showSwipeNudgeForAllScreens = false;
  bool swipeNudgeWasDisabledAfterOnboarding = false;
  bool swipeNudgeIsVisible = false;
  float lastScreenSwipeTime = 0.0f;
  int previousSortOrder = -1;

  Engine::Event<> OnOnboardingShow;
  Engine::Event<> OnOnboardingHide;

  bool IsVisible() const override { return isVisible; }
  const General::ProjectConfiguration& Settings() const;
  OnboardingState CurrentOnboardingState() const { return currentOnboardingState_; }
  const std::vector<OnboardingState>& PermissionsSkipped() const { return permissionsSkipped_; }
  bool IsForcingOnboarding() const { return forcingOnboarding_; }
  // The nudge animation's "Play" flag.
  bool SwipeNudgePlaying() const { return swipeNudgePlaying_; }
  // The sheet's layout preferences as they were before a Pellow show; none before.
  const std::optional<UI::LayoutPreference>& PoiPortraitCopy() const { return poiPortrait_; }
  const std::optional<UI::LayoutPreference>& PoiLandscapeCopy() const { return poiLandscape_; }

  // Entry points.
  void CheckIfOnboardingShouldBeShown();
  // Opens the Permission flow at the first missing permission; does not
  // activate the onboarding object (a caller whose onboarding may have
  // finished activates it first) nor touch isVisible or onboardingStartTime.
  void ShowForRemainingPermissions();
  void ShowOnboarding(bool force);
  void HideOnboarding();
  void FinishedOnboarding();
  void SkippedOnboardingDebug();
  void CancelSwipeNudge();

  // Hooks of the graph and the page controls.
  void NextScreen();
  void PreviousScreen();
  void SkipScreen(bool skipOnboardingState);
  void CheckToShowPreparation();
  void ForwardToState();
  void JumpToPreviousState();
  void RequestPermission();
  void OpenSettingsAndWaitPermission();
  // Page changes (Swipe mode), each with the new page index.
  void HidePaginationOnLastScreen(int page);
  void UpdateScreenImages(int page);
  void StopAccessibilityAudio(int page);
  // The video controls, passed to the video player when there is one.
  void ReplayVideo();
  void ToggleVideoAudio();
  void StopVideoPlayer();
  void RetryStreaming();
  void PlayVideoClip(const std::shared_ptr<const Engine::VideoClip>& clip, bool loop);
  void PlayVideoUrl(const std::string& address, bool loop);
  void PlayVideoStorage(const std::string& path, bool loop);

  // Permission answers.
  void OnAllow();
  void OnDeny();
  void OnNever();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;

 private:
  void SetUp();
  void GetNextDisallowedPermission();
  void SetNextState();
  void CloseOnboarding();
  void SendFinishedMessageAfter(double seconds);
  void OnLocationOnboardingFinished();
  void OnPageChanged(int page);
  void UpdateSwipeNudge();
  void ShowSwipeNudge();
  void FadeNudge(float to, std::function<void()> done);
  void SetAlpha(float alpha);
  void SetOnboardingActive(bool active);
  void ShowPagination(bool show);
  void ShowBridgeBackground();
  void StartGraphLater();
  void CoverBottomSheet();
  void ShowPellowSheet();
  void AskPermissions(std::vector<Permission> list);
  bool Granted(Permission permission);
  General::PermissionsManager* Permissions();
  float Now() const;
  int Progress() const;

  OnboardingState currentOnboardingState_ = OnboardingState::FineLocation;
  std::vector<OnboardingState> permissionsSkipped_;
  bool forcingOnboarding_ = false;
  bool swipeNudgePlaying_ = false;
  bool listensForFinish_ = false;
  std::optional<UI::LayoutPreference> poiPortrait_;
  std::optional<UI::LayoutPreference> poiLandscape_;
  Engine::TweenHandle nudgeTween_;
};

}  // namespace Mirvel::Screens
