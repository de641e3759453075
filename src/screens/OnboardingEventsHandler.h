// OnboardingEventsHandler: the bridge between the permission onboarding
// (OnboardingController), the state graph that decides which page is shown
// (a StateGraphRunner on the same node) and the pages' controls. It sends
// named events into the graph, offers hooks (each raises one event) that the
// graph's states and the page controls call, and at set-up subscribes the
// controller's operations to those events, so every page action ends in the
// controller. The graph's hook table is filled with the hooks by name.
//
// Guarantees: hooks and senders run synchronously in the caller; an event
// without subscribers is not raised; a named event the graph does not
// handle in its current state has no effect; without a runner the events go
// nowhere. The runner is off until StartOnboarding and off again after
// StopOnboarding; `background` follows it. The subscriptions made at set-up
// are removed when the bridge is destroyed.
// Example: the controller opens the flow; 2 s later StartOnboarding sends
// "onOnboardingStarted"; a prompt state calls the hook "RequestPermission",
// which reaches OnboardingController::RequestPermission.
// Owner: its node, below the controller's. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/ProjectConfiguration.h"

namespace Mirvel::Engine {
class Node;
class Texture2D;
class VideoPlayer;
struct VideoClip;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::StateGraphs {
class StateGraphRunner;
}

namespace Mirvel::Screens {

class OnboardingController;

class OnboardingEventsHandler : public Engine::Component {
 public:
  using OnboardingState = General::OnboardingState;

  // Named events of the graph.
  static constexpr const char* kOnboardingStarted = "onOnboardingStarted";
  static constexpr const char* kJumpToPermissions = "onJumpToPermissions";
  static constexpr const char* kResetOnboarding = "onResetOnboarding";
  static constexpr const char* kPermissionAccepted = "onPermissionAccepted";
  static constexpr const char* kPermissionDenied = "onPermissionDenied";
  static constexpr const char* kPermissionDenied2 = "onPermissionDenied2";
  static constexpr const char* kPermissionRestricted = "onPermissionRestricted";
  static constexpr const char* kExit = "exit";
  static constexpr const char* kScreenCompleted = "onScreenCompletedAndroid";
  static constexpr const char* kBack = "back";
  static constexpr const char* kScreenSkipped = "onScreenSkipped";
  static constexpr const char* kWelcomeSeenKey = "OnboardingWelcomeSeen";
  // The forward event of a step; nullptr for a value outside the five.
  static const char* ForwardEventOf(OnboardingState state);

  // Set in the scene; when unset, the runner on this node (taken at set-up
  // when the configuration opens the permission flow at start, else when
  // the flow starts or restarts).
  Engine::WeakPtr<Platform::StateGraphs::StateGraphRunner> stateMachine;
  // Backdrop behind the pages, shown while the flow runs.
  Engine::WeakPtr<Engine::Node> background;
  // Set in the scene; when unset, the first one in the parents.
  Engine::WeakPtr<OnboardingController> controller;
  bool hasInitialized = false;

  // The page enabled last: the graph's state on each change, or what a page
  // reports itself. Empty until one is; never cleared.
  const std::string& CurrentScreen() const { return currentScreen_; }
  void SetCurrentScreen(std::string pageName) { currentScreen_ = std::move(pageName); }

  // The 28 events.
  Engine::Event<> OnReplayVideo;
  Engine::Event<> OnToggleAudio;
  Engine::Event<> OnStopVideo;
  Engine::Event<> OnOnboardingStarted;
  Engine::Event<> OnNextButton;
  Engine::Event<> OnBackButton;
  Engine::Event<bool> OnSkipButton;
  Engine::Event<> OnRequestPermission;
  Engine::Event<> OnOnboardingCompleted;
  Engine::Event<> OnOnboardingSkippedDebug;
  Engine::Event<> OnOpenSettings;
  Engine::Event<> OnWaitForVolume;
  Engine::Event<> OnEvaluatePermissions;
  Engine::Event<> OnJumpToPreviousState;
  Engine::Event<> OnCheckToShowPreparation;
  Engine::Event<bool> OnLoopPointReached;
  Engine::Event<> OnStartedLoadingVideo;
  Engine::Event<Engine::VideoPlayer*> OnVideoPlaying;
  Engine::Event<int> OnVideoNotPlaying;
  Engine::Event<> OnNoInternetAvailable;
  Engine::Event<> OnMuteStatusChanged;
  Engine::Event<const std::shared_ptr<Engine::Texture2D>&> OnVideoStarted;
  Engine::Event<> OnVideoStopped;
  Engine::Event<> OnRetryStreaming;
  Engine::Event<const std::shared_ptr<const Engine::VideoClip>&, bool> OnPlayVideo;
  Engine::Event<const std::string&, bool> OnPlayVideoUrl;
  Engine::Event<const std::string&, bool> OnPlayVideoStorage;
  Engine::Event<int> OnSwipeScreenChanged;

  // Operations for the controller.
  // UI state onboarding, background and runner on, the first named event
  // ("onJumpToPermissions" once a permission prompt was requested, else
  // "onOnboardingStarted"), OnOnboardingStarted, then the map starts.
  void StartOnboarding();
  // Runner off, background off, UI state map.
  void StopOnboarding();
  // Background and runner on, OnOnboardingStarted, then "onResetOnboarding".
  void OnOnboardingResetted();
  // The step's forward event (none for a value outside the five), then "exit".
  void OnForwardToState(OnboardingState state);
  void ExitState();
  void OnPermissionAccepted();
  void OnPermissionDenied();
  void OnPermissionNeverShowAgain();
  void OnPermissionRestricted();
  void OnScreenCompleted();
  void OnPreviousScreen();
  void OnScreenSkipped();

  // Hooks of the graph and the page controls.
  void ScreenSwipped(int pageIndex);
  void NextButtonClicked();
  void BackButtonClicked();
  void ReplayButtonClicked();
  void RetryStreamingButtonClicked();
  void AudioButtonClicked();
  // True records the step as skipped and moves on.
  void SkipButtonClicked(bool skipOnboardingState);
  void OpenSettingsClicked();
  // Type 0 (video) stops the video; other types do nothing.
  void ResetBackground(int backgroundType);
  void EvaluatePermissions();
  void GoToPreviousState();
  void BeforePreparation();
  void RequestPermission();
  void OnboardingCompleted();
  void OnboardingSkippedDebug();
  void WaitForVolume();
  void PlayVideo(const std::shared_ptr<const Engine::VideoClip>& clip, bool loop);
  // OnPlayVideoStorage when inStorage, else OnPlayVideoUrl; then OnStartedLoadingVideo.
  void PlayVideo(const std::string& address, bool loop, bool inStorage);

  // Notifications of the video player.
  void LoopPointReached(bool isLooping);
  void NoInternetAvailable();
  void SetMuteButtonStatus();
  void VideoStarted(const std::shared_ptr<Engine::Texture2D>& texture);
  void VideoStopped();
  void VideoIsNotPlaying(int frames);
  void VideoIsPlaying(Engine::VideoPlayer* player);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void SubscribeController();
  // The runner on this node when none is set; fills its hook table once.
  Platform::StateGraphs::StateGraphRunner* TakeRunner();
  void FillHooks(Platform::StateGraphs::StateGraphRunner& runner);
  void Send(const char* eventName);
  void SetBackground(bool active);

  std::string currentScreen_;
  Engine::WeakPtr<Platform::StateGraphs::StateGraphRunner> hookedRunner_;
  std::vector<std::string> hookNames_;
};

}  // namespace Mirvel::Screens
